/*
 * Checks the calendar arithmetic, the replaceable clock and the message box hook. The calendar is
 * held against fixed dates, its own inverse and, off Windows, gmtime_r. Tests that install a
 * replacement function pass nullptr afterwards, so that later tests do not run on the fake.
 * Lambdas without captures record what they receive in namespace-scope variables.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "plat/civil_time.h"
#include "plat/clock.h"
#include "plat/message_box.h"

namespace {

TEST(CivilTime, KnownDatesAndCarries) {
  struct Case {
    int64_t year, month, day, hour, minute, second;
    int64_t seconds;
  };
  // Seconds 2147483648 and 4294967296 are 2^31 and 2^32, each one past what a signed and an
  // unsigned 32-bit count can hold.
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {1969, 12, 31, 23, 59, 59, -1},
      {2000, 2, 29, 0, 0, 0, 951782400},
      {2038, 1, 19, 3, 14, 8, 2147483648},
      {2106, 2, 7, 6, 28, 16, 4294967296},
      {1900, 3, 1, 0, 0, 0, -2203891200},
      {1601, 1, 1, 0, 0, 0, -11644473600},
      {2024, 13, 1, 0, 0, 0, 1735689600},    // month 13: January of the next year
      {2024, 0, 1, 0, 0, 0, 1701388800},     // month 0: December of the year before
      {2024, 3, 0, 0, 0, 0, 1709164800},     // day 0: the last day of February
      {2024, 2, 28, 24, 0, 60, 1709164860},  // hour 24, second 60
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::seconds_from_civil(c.year, c.month, c.day, c.hour, c.minute, c.second),
              c.seconds)
        << c.year << "-" << c.month << "-" << c.day;
  // One second before the epoch must round down to the previous day; division that truncates
  // toward zero would land on 1 January 1970 with a negative second.
  const plat::CivilTime t = plat::civil_from_seconds(-1);
  EXPECT_EQ(t.year, 1969);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.weekday, 3);  // a Wednesday
  EXPECT_EQ(t.yearday, 364);
}

TEST(CivilTime, RoundTripsOverEveryDayOfEightCenturies) {
  for (int64_t day = plat::days_from_civil(1600, 1, 1); day < plat::days_from_civil(2400, 1, 1);
       ++day) {
    // 45296 seconds is 12:34:56, so a time of day must survive the split as well as the date.
    const plat::CivilTime c = plat::civil_from_seconds(day * plat::kSecondsPerDay + 45296);
    ASSERT_EQ(plat::days_from_civil(c.year, c.month, c.day), day);
    ASSERT_EQ(c.hour * 3600 + c.minute * 60 + c.second, 45296);
    // Day 0 was a Thursday, weekday 4, so day + 4 counts from a Sunday. Day -1 gives 3, a
    // Wednesday; floor_div keeps this right for days before 1970.
    ASSERT_EQ(plat::floor_div(day + 4, 7) * 7 + c.weekday, day + 4);
  }
}

#ifndef _WIN32
TEST(CivilTime, AgreesWithTheCLibraryInUtc) {
  // The step is 90 days and 1777 seconds, so both the date and the time of day move between
  // samples.
  for (int64_t t = -4000000000; t < 8000000000; t += 7777777) {
    const time_t value = static_cast<time_t>(t);
    struct tm tm {};
    ASSERT_NE(gmtime_r(&value, &tm), nullptr);
    const plat::CivilTime c = plat::civil_from_seconds(t);
    ASSERT_EQ(c.year, tm.tm_year + 1900) << t;
    ASSERT_EQ(c.month, tm.tm_mon + 1) << t;
    ASSERT_EQ(c.day, tm.tm_mday) << t;
    ASSERT_EQ(c.weekday, tm.tm_wday) << t;
    ASSERT_EQ(c.yearday, tm.tm_yday) << t;
    ASSERT_EQ(c.hour * 3600 + c.minute * 60 + c.second,
              tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  }
}
#endif

TEST(Clock, SourceCanBeReplacedAndRestored) {
  plat::set_clock_source([]() -> int64_t { return 4102444800; });
  EXPECT_EQ(plat::now(), 4102444800);
  plat::set_clock_source(nullptr);
  const int64_t real = plat::now();
  EXPECT_GT(real, 1700000000);
  // The upper bound is the fake time itself, so a source that was not restored fails here.
  EXPECT_LT(real, 4102444800);
}

// Only the injected setter is ever called: tests run as root in CI and must
// not move the machine's clock.
int64_t g_set_to = 0;

TEST(Clock, SetterCanBeReplaced) {
  plat::set_clock_setter([](int64_t t) {
    g_set_to = t;
    return t >= 0;
  });
  EXPECT_TRUE(plat::set_system_clock(1549107584));
  EXPECT_EQ(g_set_to, 1549107584);
  EXPECT_FALSE(plat::set_system_clock(-1));
  EXPECT_EQ(g_set_to, -1);
  plat::set_clock_setter(nullptr);
}

TEST(Clock, LocalTimeRoundTrips) {
  for (const int64_t t :
       {int64_t{0}, int64_t{1709251200}, int64_t{2147483648}, int64_t{4102444800}}) {
    const auto local = plat::to_local_time(t);
    ASSERT_TRUE(local) << t;
    EXPECT_EQ(plat::from_local_time(*local), t);
  }
}

// Owns copies of the strings, because the views passed to the handler need not outlive the call.
struct Shown {
  std::string text, caption;
  plat::BoxIcon icon;
};
std::vector<Shown> g_shown;

TEST(MessageBox, HandlerSeesTheBox) {
  plat::set_message_box_handler(
      [](std::string_view text, std::string_view caption, plat::BoxIcon icon) {
        g_shown.push_back({std::string(text), std::string(caption), icon});
      });
  plat::show_message_box("line", "Trace", plat::BoxIcon::information);
  plat::set_message_box_handler(nullptr);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "line");
  EXPECT_EQ(g_shown[0].caption, "Trace");
  EXPECT_EQ(g_shown[0].icon, plat::BoxIcon::information);
}

}  // namespace
