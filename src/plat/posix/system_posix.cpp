/*
 * Answers for a Windows machine's folders from TK_ environment variables with fixed fallbacks. The
 * fallback paths are in Windows form, with a drive letter and backslashes, and need host_path
 * before the host's file calls can use them.
 */
#include <cstdlib>
#include <string>

#include "plat/system.h"

namespace plat {

namespace {

// An empty variable counts as unset.
std::string from_env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}

}  // namespace

std::string windows_dir() { return from_env_or("TK_WINDOWS_DIR", "C:\\Windows"); }

std::string system_dir() {
  const char* v = std::getenv("TK_SYSTEM_DIR");
  if (v != nullptr && *v != '\0') return v;
  return windows_dir() + "\\System32";
}

std::string special_folder(SpecialFolder folder) {
  // Takes the first two characters as the drive: with "D:\WinNT" the program folders move to "D:",
  // so the Windows directory must begin with a drive letter.
  const std::string drive = windows_dir().substr(0, 2);
  const std::string profile = from_env_or("TK_PROFILE_DIR", (drive + "\\Users\\user").c_str());
  switch (folder) {
    case SpecialFolder::profile:
      return profile;
    case SpecialFolder::documents:
      return profile + "\\Documents";
    case SpecialFolder::desktop:
      return profile + "\\Desktop";
    case SpecialFolder::downloads:
      return profile + "\\Downloads";
    case SpecialFolder::startup:
      return profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    case SpecialFolder::common_startup:
      return drive + "\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
    case SpecialFolder::program_files:
      return drive + "\\Program Files";
    case SpecialFolder::program_files_x86:
      return drive + "\\Program Files (x86)";
  }
  // Reached only by a value outside the cases above.
  return {};
}

// Unlike the lookups above, a variable that is set but empty gives an empty string, not nullopt.
std::optional<std::string> env_var(std::string_view name) {
  const std::string key(name);
  const char* v = std::getenv(key.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// The stand-in Windows runs programs of its own bitness only.
bool real_is_wow64() { return false; }

}  // namespace plat
