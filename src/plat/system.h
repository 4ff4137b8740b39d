// The system's own folders, its environment variables and the bitness of
// the process, as the toolkit's path macros need them. On POSIX the
// toolkit stands in for a 64-bit Windows installed on drive C: (see
// path.h for the drive map); the folders can be moved with the variables
// TK_WINDOWS_DIR and TK_SYSTEM_DIR (toolkit paths such as "D:\Win").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The Windows folder ("C:\Windows"), without a trailing backslash; empty
// when the system will not say.
std::string windows_dir();
// The system folder ("C:\Windows\System32"), likewise.
std::string system_dir();

// The folders of the user and of the system that decide where a page's
// files may go. On POSIX they stand in below the drive of the Windows
// folder: the profile "C:\Users\user" (TK_PROFILE_DIR moves it), its
// "Documents", "Desktop", "Downloads" and the Startup folder under
// "AppData", the common Startup folder under "C:\ProgramData", "C:\Program
// Files" and "C:\Program Files (x86)".
enum class SpecialFolder {
  profile,
  documents,
  desktop,
  downloads,
  startup,
  common_startup,
  program_files,
  program_files_x86,
};
// The folder without a trailing backslash; empty when the system will not
// say.
std::string special_folder(SpecialFolder folder);

// The value of an environment variable in the system code page; nullopt
// when it is not set.
std::optional<std::string> env_var(std::string_view name);

// True when the process is a 32-bit program on 64-bit Windows.
bool is_wow64();

// Replaces the answer of is_wow64 (tests play both kinds of process);
// nullptr restores the real one.
using Wow64Source = bool (*)();
void set_wow64_source(Wow64Source source);

}  // namespace plat
