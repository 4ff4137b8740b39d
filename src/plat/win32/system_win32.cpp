#include <windows.h>

#include <string>

#include "plat/system.h"

namespace plat {

namespace {

using GetDirFn = UINT(WINAPI*)(LPSTR, UINT);

std::string query_dir(GetDirFn fn) {
  char buf[MAX_PATH + 1] = {};
  const UINT n = fn(buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return {};
  std::string dir(buf, n);
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

}  // namespace

std::string windows_dir() { return query_dir(&GetWindowsDirectoryA); }

std::string system_dir() { return query_dir(&GetSystemDirectoryA); }

std::optional<std::string> env_var(std::string_view name) {
  const std::string key(name);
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
  return fn != nullptr && fn(GetCurrentProcess(), &wow) != 0 && wow != FALSE;
}

}  // namespace plat
