#include <windows.h>

#include "plat/osversion.h"

namespace plat {

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// RtlGetVersion reports the true version; GetVersionEx is capped at 6.2 for
// programs without a compatibility manifest, and a control has none of its
// own (it runs in the browser's process).
bool query(OSVERSIONINFOEXW& info, DWORD size) {
  info = {};
  info.dwOSVersionInfoSize = size;
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  const auto fn = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  return fn != nullptr && fn(reinterpret_cast<OSVERSIONINFOW*>(&info)) == 0;
}

}  // namespace

std::optional<OsVersion> real_os_version() {
  OSVERSIONINFOEXW info{};
  if (!query(info, sizeof(OSVERSIONINFOEXW)) && !query(info, sizeof(OSVERSIONINFOW)))
    return std::nullopt;
  return OsVersion{info.dwPlatformId == VER_PLATFORM_WIN32_NT, info.dwMajorVersion,
                   info.dwMinorVersion, info.dwBuildNumber};
}

}  // namespace plat
