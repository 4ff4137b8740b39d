#include <windows.h>

#include "plat/clock.h"

namespace plat {

namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01

int64_t seconds_of(const FILETIME& ft) {
  const int64_t ticks =
      static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
  return ticks / kTicksPerSecond - kEpochSeconds;
}

std::optional<SYSTEMTIME> system_time_of(int64_t t) {
  if (t < -kEpochSeconds || t > INT64_MAX / kTicksPerSecond - kEpochSeconds) return std::nullopt;
  const uint64_t ticks = static_cast<uint64_t>(t + kEpochSeconds) * kTicksPerSecond;
  const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME st{};
  if (!FileTimeToSystemTime(&ft, &st)) return std::nullopt;
  return st;
}

std::optional<int64_t> seconds_of(const SYSTEMTIME& st) {
  FILETIME ft{};
  if (!SystemTimeToFileTime(&st, &ft)) return std::nullopt;
  return seconds_of(ft);
}

}  // namespace

int64_t system_now() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  return seconds_of(ft);
}

// SetSystemTime takes UTC and needs the right to change the system time.
bool system_set_clock(int64_t t) {
  const auto utc = system_time_of(t);
  return utc && SetSystemTime(&*utc);
}

// The Win32 zone functions, not the C run time: the run time reads only a
// TZ variable of its own syntax and would ignore the system's zone.
std::optional<CivilTime> to_local_time(int64_t t) {
  const auto utc = system_time_of(t);
  SYSTEMTIME local{};
  if (!utc || !SystemTimeToTzSpecificLocalTime(nullptr, &*utc, &local)) return std::nullopt;
  CivilTime c = civil_from_seconds(seconds_from_civil(local.wYear, local.wMonth, local.wDay,
                                                      local.wHour, local.wMinute, local.wSecond));
  TIME_ZONE_INFORMATION tz{};
  if (GetTimeZoneInformation(&tz) != TIME_ZONE_ID_INVALID)
    c.dst = seconds_from_civil(c) - t != -int64_t{tz.Bias} * 60;
  return c;
}

std::optional<int64_t> from_local_time(const CivilTime& local) {
  if (local.year < INT32_MIN || local.year > INT32_MAX) return std::nullopt;
  const CivilTime c = civil_from_seconds(seconds_from_civil(local));
  if (c.year < 1601 || c.year > 30827) return std::nullopt;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(c.year);
  st.wMonth = static_cast<WORD>(c.month);
  st.wDay = static_cast<WORD>(c.day);
  st.wDayOfWeek = static_cast<WORD>(c.weekday);
  st.wHour = static_cast<WORD>(c.hour);
  st.wMinute = static_cast<WORD>(c.minute);
  st.wSecond = static_cast<WORD>(c.second);
  SYSTEMTIME utc{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc)) return std::nullopt;
  return seconds_of(utc);
}

}  // namespace plat
