/*
 * Reads and sets the system clock in whole seconds and converts between such counts and local
 * civil time through the C library, with TZ looked at anew for each conversion.
 */
#include <cerrno>
#include <climits>
#include <ctime>

#include "plat/clock.h"

namespace plat {

int64_t system_now() { return static_cast<int64_t>(std::time(nullptr)); }

bool system_set_clock(int64_t t) {
  const timespec value{static_cast<time_t>(t), 0};
  return clock_settime(CLOCK_REALTIME, &value) == 0;
}

std::optional<CivilTime> to_local_time(int64_t t) {
  static_assert(sizeof(time_t) >= 8, "64-bit time_t needed");
  const time_t value = static_cast<time_t>(t);
  struct tm tm {};
  tzset();  // TZ may have changed since the last call
  if (localtime_r(&value, &tm) == nullptr) return std::nullopt;
  CivilTime c;
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024 and 1.
  c.year = int64_t{tm.tm_year} + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  c.yearday = tm.tm_yday;
  c.dst = tm.tm_isdst > 0;
  return c;
}

std::optional<int64_t> from_local_time(const CivilTime& local) {
  if (local.year < INT32_MIN || local.year > INT32_MAX) return std::nullopt;
  // Carry out-of-range fields first so that every tm field fits an int.
  const CivilTime c = civil_from_seconds(seconds_from_civil(local));
  if (c.year - 1900 < INT_MIN || c.year - 1900 > INT_MAX) return std::nullopt;
  struct tm tm {};
  tm.tm_year = static_cast<int>(c.year - 1900);
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // Lets mktime decide whether daylight time applies; local.dst is not consulted.
  tm.tm_isdst = -1;
  tzset();
  errno = 0;
  const time_t t = mktime(&tm);
  // -1 is also a real time, one second before the epoch, so it counts as failure only with errno
  // set.
  if (t == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
  return static_cast<int64_t>(t);
}

}  // namespace plat
