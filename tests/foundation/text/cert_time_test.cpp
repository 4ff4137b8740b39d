/*
 * Checks the conversions between certificate time records, seconds since 1970 and display text,
 * which is Korean time: UTC plus nine hours, whatever TZ says. The cases come from one vector file
 * and are picked by their Kind: "display" cases drive the record and validity functions, and
 * "local" cases drive the functions that follow the process's zone. Small helpers build records
 * from digit strings and turn returned texts into std::string while a Block takes charge of the
 * memory. The zone test skips itself when TZ matches no vector, and it replaces the process-wide
 * clock source, which it has to reset at the end.
 */
#include "foundation/text/cert_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "env/result.h"
#include "plat/clock.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

// These tests run once per time zone (TZ): the display texts must not depend
// on it, the local-time functions must follow it.

namespace {

using tk_test::Block;
using tk_test::VectorCase;

// Loads the file afresh on each call and moves the matching cases out. An unknown kind gives an
// empty list, not an error, so callers must check for that.
std::vector<VectorCase> vectors(const std::string& kind) {
  std::vector<VectorCase> out;
  for (VectorCase& c : tk_test::load_vector_file(tk_test::data_path("text/times.txt")))
    if (c.text("Kind") == kind) out.push_back(std::move(c));
  return out;
}

// std::stoll throws on text that is not a number, so a broken vector ends the test instead of
// passing as 0.
int64_t number(const VectorCase& c, const std::string& name) { return std::stoll(c.text(name)); }

// A record from "YYYYMMDDhhmmss" (a UTCTime keeps the last two year digits).
T_ASN1_TIME record(const std::string& digits, bool utc_time) {
  // Reads n digits starting at position at: in "20240301000000", field(4, 2) is month 3.
  const auto field = [&](std::size_t at, std::size_t n) {
    return static_cast<int16_t>(std::stoi(digits.substr(at, n)));
  };
  T_ASN1_TIME t{};
  // For "20240301000000" a UTCTime gets year 24 and a GeneralizedTime gets 2024.
  t.year = utc_time ? field(2, 2) : field(0, 4);
  t.month = field(4, 2);
  t.day = field(6, 2);
  t.hour = field(8, 2);
  t.minute = field(10, 2);
  t.second = field(12, 2);
  t.utc = 1;
  return t;
}

std::string generalized_text(const T_ASN1_TIME& t) {
  char* text = nullptr;
  EXPECT_EQ(TI_GeneralizedTimeToText(nullptr, &t, &text), 0);
  // Declared before the return, so the text is copied into the result first and freed after that.
  const Block owner(text);
  return text != nullptr ? text : "";
}

// The notBefore and notAfter texts of one UTCTime record used as both.
std::pair<std::string, std::string> validity_texts(const T_ASN1_TIME& t) {
  char* before = nullptr;
  char* after = nullptr;
  // The same record goes in as both ends, so a caller can see whether notBefore and notAfter read
  // a year alike.
  EXPECT_EQ(T_ValidityToText(nullptr, &t, &t, &before, &after), 0);
  const Block a(before), b(after);
  return {before != nullptr ? before : "", after != nullptr ? after : ""};
}

// Compares field by field, millisec and mindiff included. record() leaves those two at zero, so a
// conversion must do the same to match.
bool same_record(const T_ASN1_TIME& a, const T_ASN1_TIME& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.millisec == b.millisec &&
         a.mindiff == b.mindiff && a.utc == b.utc;
}

TEST(CertTime, DisplayIsKoreanTimeForEveryInstant) {
  const auto cases = vectors("display");
  // Without this, a missing or shortened vector file would let the loop pass with little or
  // nothing checked.
  ASSERT_GT(cases.size(), 40u);
  for (const VectorCase& c : cases) {
    const int64_t t = number(c, "Instant");
    const std::string& utc = c.text("Utc");
    const std::string& korea = c.text("Korea");
    const int year = std::stoi(utc.substr(0, 4));

    const T_ASN1_TIME generalized = record(utc, false);
    EXPECT_EQ(generalized_text(generalized), korea) << c.where();
    EXPECT_EQ(T_GeneralizedTimeToTime(nullptr, &generalized), t) << c.where();
    T_ASN1_TIME broken{};
    ASSERT_EQ(T_TimeToGeneralizedTime(nullptr, t, &broken), 0) << c.where();
    EXPECT_TRUE(same_record(broken, generalized)) << c.where();

    const T_ASN1_TIME utc_time = record(utc, true);
    const auto [before, after] = validity_texts(utc_time);
    // Two year digits can name only 1950 to 2049. For an instant in 2050 the record holds 50,
    // which reads back as 1950, so its text cannot match the vector.
    if (year >= 1950 && year <= 2049) {
      EXPECT_EQ(before, korea) << c.where();
    }
    if (year >= 1950 && year <= 2049) {
      EXPECT_EQ(after, korea) << c.where();
    }
    if (year >= 1950 && year <= 2049) {
      EXPECT_EQ(T_UTCTimeToTime(nullptr, &utc_time), t) << c.where();
    }
    // Writing a record has a wider range than reading one, since just the last two digits are
    // compared: an instant in 2075 gives year 75, although that would be read as 1975.
    if (year >= 1900 && year <= 2099) {
      ASSERT_EQ(TI_TimeToUTCTime(nullptr, t, &broken), 0) << c.where();
      EXPECT_TRUE(same_record(broken, utc_time)) << c.where();
    }
    // WTLS times are unsigned 32-bit seconds since 1970, so earlier instants and those after early
    // 2106 do not fit the cast below.
    if (t >= 0 && t <= UINT32_MAX) {
      char* wtls_before = nullptr;
      char* wtls_after = nullptr;
      const auto u = static_cast<uint32_t>(t);
      ASSERT_EQ(TI_WTLSValidityToText(nullptr, u, u, &wtls_before, &wtls_after), 0);
      const Block a(wtls_before), b(wtls_after);
      EXPECT_EQ(std::string(wtls_before), korea) << c.where();
      EXPECT_EQ(std::string(wtls_after), korea) << c.where();
    }
  }
}

TEST(CertTime, TwoDigitYearsAndTheEndOfValidity) {
  struct Case {
    const char* utc;  // YYMMDDhhmmss
    const char* not_before;
    const char* not_after;
  };
  // Expected texts are the UTC digits plus nine hours, which can carry through day, month and
  // year: 451231150000 is 2045-12-31 15:00 UTC and shows as 2046-01-01 00:00:00.
  const Case cases[] = {
      {"240301000000", "2024-03-01 09:00:00", "2024-03-01 09:00:00"},
      {"370101000000", "2037-01-01 09:00:00", "2037-01-01 09:00:00"},
      // Shifted like every other time, after 2038 too.
      {"380119031408", "2038-01-19 12:14:08", "2038-01-19 12:14:08"},
      {"451231150000", "2046-01-01 00:00:00", "2046-01-01 00:00:00"},
      // 50 is 1950 at either end: a later year is a GeneralizedTime.
      {"501231150000", "1951-01-01 00:00:00", "1951-01-01 00:00:00"},
      {"490630120000", "2049-06-30 21:00:00", "2049-06-30 21:00:00"},
      {"510101000000", "1951-01-01 09:00:00", "1951-01-01 09:00:00"},
      {"991231150000", "2000-01-01 00:00:00", "2000-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    // The "20" merely fills the century digits, which record() drops for a UTCTime, so "50" is
    // still free to mean 1950.
    const auto [before, after] = validity_texts(record(std::string("20") + c.utc, true));
    EXPECT_EQ(before, c.not_before) << c.utc;
    EXPECT_EQ(after, c.not_after) << c.utc;
  }
  // Comparison reads the years as display does: 49 is 2049, 50 is 1950.
  T_ASN1_TIME forty_nine = record("20491231235959", true);
  T_ASN1_TIME fifty = record("19500101000000", true);
  T_ASN1_TIME seventy = record("19700101000000", true);
  // The last second of 2049, and below it the first of 1950: the two ends of what a UTCTime can
  // say.
  EXPECT_EQ(T_UTCTimeToTime(nullptr, &forty_nine), 2524607999);
  EXPECT_EQ(T_UTCTimeToTime(nullptr, &fifty), -631152000);
  EXPECT_EQ(T_UTCTimeToTime(nullptr, &seventy), 0);

  T_ASN1_TIME t{};
  ASSERT_EQ(TI_TimeToUTCTime(nullptr, 1118131750, &t), 0);  // 2005-06-07 08:09:10 UTC
  EXPECT_TRUE(same_record(t, T_ASN1_TIME{5, 6, 7, 8, 9, 10, 0, 0, 1}));
  // This instant and the next are the first seconds of 2100 and 10000, so they pin the exact
  // limits.
  EXPECT_EQ(TI_TimeToUTCTime(nullptr, 4102444800, &t), -1) << "2100 has no UTCTime";
  EXPECT_EQ(T_TimeToGeneralizedTime(nullptr, 253402300800, &t), -1)
      << "10000 has no GeneralizedTime";
}

TEST(CertTime, OnlyNotBeforeAndBadArguments) {
  const T_ASN1_TIME t = record("20240301000000", true);
  char* before = nullptr;
  // A made-up pointer that no allocation would return: if the call wrote to it, even a null, the
  // comparison below would fail. It must not be freed.
  char* after = reinterpret_cast<char*>(1);
  auto ctx = tk_test::open_context();
  ctx->lastError = 77;
  ASSERT_EQ(T_ValidityToText(ctx.get(), &t, nullptr, &before, &after), 0);
  EXPECT_EQ(ctx->lastError, 0);
  EXPECT_STREQ(before, "2024-03-01 09:00:00");
  EXPECT_EQ(after, reinterpret_cast<char*>(1)) << "no notAfter, no text";
  T_Free(nullptr, before);
  EXPECT_EQ(T_ValidityToText(ctx.get(), nullptr, &t, &before, &after), T_ERR_INPUT);
  EXPECT_EQ(TI_GeneralizedTimeToText(ctx.get(), nullptr, &before), T_ERR_INPUT);
  EXPECT_EQ(T_TimeToGeneralizedTime(nullptr, 0, nullptr), T_ERR_INPUT);
  // These two return the time itself, so a missing record is reported as -1 instead of an error
  // code.
  EXPECT_EQ(T_UTCTimeToTime(nullptr, nullptr), -1);
  EXPECT_EQ(T_GeneralizedTimeToTime(nullptr, nullptr), -1);
}

// The cases of the zone named by TZ; the test is skipped without one.
std::vector<VectorCase> zone_cases() {
  // The zone name must equal a vector's Zone exactly; another spelling of the same zone finds no
  // cases.
  const char* zone = std::getenv("TZ");
  std::vector<VectorCase> out;
  if (zone == nullptr) return out;
  for (VectorCase& c : vectors("local"))
    if (c.text("Zone") == zone) out.push_back(std::move(c));
  return out;
}

TEST(LocalTime, FollowsTheZone) {
  const auto cases = zone_cases();
  if (cases.empty()) GTEST_SKIP() << "TZ names no zone of the vectors";
  auto ctx = tk_test::open_context();
  // Static, so that the lambda can read it without a capture.
  static int64_t clock = 0;
  plat::set_clock_source([] { return clock; });
  for (const VectorCase& c : cases) {
    const time_t t = number(c, "Instant");
    struct tm tm {};
    ASSERT_EQ(T_LocalTime(&t, &tm), &tm) << c.where();
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    EXPECT_EQ(text, c.text("Local")) << c.where();
    EXPECT_EQ(tm.tm_isdst, number(c, "Dst")) << c.where();

    ctx->lastError = 77;
    // The reverse direction: the local text must lead back to the same instant, and success must
    // clear the 77.
    EXPECT_EQ(T_TimeTextToTime(ctx.get(), c.text("Local").c_str()), t) << c.where();
    EXPECT_EQ(ctx->lastError, 0);

    // T_GetUtcOffset is given no instant, so the clock is moved to the case's own. The offset can
    // differ within one zone when daylight saving applies.
    clock = t;
    EXPECT_EQ(T_GetUtcOffset(nullptr), number(c, "Offset")) << c.where();
  }
  // Takes the test's clock away again, so that later tests in this process do not read its frozen
  // time.
  plat::set_clock_source(nullptr);
}

TEST(TimeText, AnyDelimiterBetweenSixFields) {
  auto ctx = tk_test::open_context();
  // The text is local time, so its instant depends on TZ. The checks below therefore compare with
  // this value and not with a fixed number.
  const time_t display = T_TimeTextToTime(ctx.get(), "2024-03-01 09:00:00");
  ASSERT_NE(display, -1);
  EXPECT_EQ(T_TimeTextToTime(ctx.get(), "2024:3:1-9-0-0"), display);
  EXPECT_EQ(T_TimeTextToTime(ctx.get(), "  2024--03::01 09 00 00 trailing"), display);
  // February 2024 has 29 days, so day 30 carries over to 1 March.
  EXPECT_EQ(T_TimeTextToTime(ctx.get(), "2024-02-30 09:00:00"), display) << "carried like mktime";
  // 2398291200 seconds are 27758 days: 76 years of 365 days plus 18 leap days, since 2100 is not a
  // leap year.
  EXPECT_EQ(T_TimeTextToTime(ctx.get(), "2100-03-01 09:00:00") - display, 2398291200)
      << "no 2038 limit";
  // These have three, no and five fields; fewer than six is an error, not a time with zeros filled
  // in.
  for (const char* bad : {"2024-03-01", "", "2024-03-01 09:00"}) {
    ctx->lastError = 0;
    EXPECT_EQ(T_TimeTextToTime(ctx.get(), bad), -1) << bad;
    EXPECT_EQ(ctx->lastError, T_ERR_TIME_TEXT) << bad;
  }
  EXPECT_EQ(T_TimeTextToTime(ctx.get(), nullptr), -1);
  EXPECT_EQ(T_TimeTextToTime(nullptr, "2024-03-01 09:00:00"), -1);
}

}  // namespace
