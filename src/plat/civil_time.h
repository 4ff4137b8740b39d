// Calendar arithmetic on the proleptic Gregorian calendar, without any time
// zone: a civil date and time counted as seconds since 1970-01-01 00:00:00
// and back. Fields out of range are carried the way mktime carries them
// (month 13 is January of the next year, second 60 the next minute), so
// callers need not validate before converting.
#pragma once

#include <cstdint>

namespace plat {

struct CivilTime {
  int64_t year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;   // 0 = Sunday
  int yearday = 0;   // 0 = 1 January
  bool dst = false;  // only meaningful for local times
};

inline constexpr int64_t kSecondsPerDay = 86400;

constexpr int64_t floor_div(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 to the given date (month 1-12, any day count).
constexpr int64_t days_from_civil(int64_t year, int month, int64_t day) {
  const int64_t y = year - (month <= 2);
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;  // March = 0
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr bool is_leap_year(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The civil time of a count of seconds since 1970 (no zone applied).
constexpr CivilTime civil_from_seconds(int64_t t) {
  const int64_t days = floor_div(t, kSecondsPerDay);
  const int64_t secs = t - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  c.weekday = static_cast<int>(days + 4 - 7 * floor_div(days + 4, 7));  // 1970-01-01 was a Thursday
  c.yearday = static_cast<int>(days - days_from_civil(c.year, 1, 1));
  return c;
}

// Seconds since 1970 of a civil time whose fields may lie out of range.
// Every field must stay within 32 bits, which keeps the sum within 64.
constexpr int64_t seconds_from_civil(int64_t year, int64_t month, int64_t day, int64_t hour,
                                     int64_t minute, int64_t second) {
  const int64_t month0 = month - 1;
  const int64_t carry = floor_div(month0, 12);
  const int m = static_cast<int>(month0 - carry * 12 + 1);
  const int64_t y = year + carry;
  return days_from_civil(y, m, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

constexpr int64_t seconds_from_civil(const CivilTime& c) {
  return seconds_from_civil(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

}  // namespace plat
