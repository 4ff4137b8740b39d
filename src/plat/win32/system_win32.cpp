/*
 * Answers questions about the Windows system: its directories, the user's folders, environment
 * variables and whether the process runs under WOW64. Failure shows as an empty string, nullopt or
 * false. Directory strings lose their trailing backslashes, so callers add a separator before a
 * file name.
 */
#include <windows.h>

#include <shlobj.h>

#include <string>

#include "plat/system.h"

namespace plat {

namespace {

using GetDirFn = UINT(WINAPI*)(LPSTR, UINT);

std::string query_dir(GetDirFn fn) {
  char buf[MAX_PATH + 1] = {};
  const UINT n = fn(buf, sizeof buf);
  // On success n is the length without the NUL; when the buffer is too small it is the size
  // needed, at least sizeof buf. Both failures give an empty string.
  if (n == 0 || n >= sizeof buf) return {};
  std::string dir(buf, n);
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

}  // namespace

std::string windows_dir() { return query_dir(&GetWindowsDirectoryA); }

std::string system_dir() { return query_dir(&GetSystemDirectoryA); }

std::string special_folder(SpecialFolder folder) {
  int csidl = 0;
  switch (folder) {
    case SpecialFolder::profile:
    case SpecialFolder::downloads:
      csidl = CSIDL_PROFILE;
      break;
    case SpecialFolder::documents:
      csidl = CSIDL_PERSONAL;
      break;
    case SpecialFolder::desktop:
      csidl = CSIDL_DESKTOPDIRECTORY;
      break;
    case SpecialFolder::startup:
      csidl = CSIDL_STARTUP;
      break;
    case SpecialFolder::common_startup:
      csidl = CSIDL_COMMON_STARTUP;
      break;
    case SpecialFolder::program_files:
      csidl = CSIDL_PROGRAM_FILES;
      break;
    case SpecialFolder::program_files_x86:
      csidl = CSIDL_PROGRAM_FILESX86;
      break;
  }
  char buf[MAX_PATH + 1] = {};
  if (SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return {};
  std::string dir(buf);
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  // The known folder of the downloads is younger than this call; it lies in
  // the profile unless the user moved it.
  if (folder == SpecialFolder::downloads && !dir.empty()) dir += "\\Downloads";
  return dir;
}

std::optional<std::string> env_var(std::string_view name) {
  const std::string key(name);
  // Without a buffer the call returns the size including the NUL: for the value abc need is 4, the
  // second call returns 3, and resize drops the spare character. A variable set to an empty value
  // gives need 1 and so an empty string, not nullopt.
  const DWORD need = GetEnvironmentVariableA(key.c_str(), nullptr, 0);
  if (need == 0) return std::nullopt;
  std::string value(need, '\0');
  const DWORD n = GetEnvironmentVariableA(key.c_str(), value.data(), need);
  if (n >= need) return std::nullopt;  // changed between the two calls
  value.resize(n);
  return value;
}

// Looked up at run time: IsWow64Process is missing from the oldest systems
// the control runs on.
bool real_is_wow64() {
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return false;
  const auto fn = reinterpret_cast<IsWow64Fn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow = FALSE;
  // A nonzero return only says that the call worked; the answer is in wow. A missing function
  // reads as false.
  return fn != nullptr && fn(GetCurrentProcess(), &wow) != 0 && wow != FALSE;
}

}  // namespace plat
