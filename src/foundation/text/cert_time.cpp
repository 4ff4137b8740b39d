/*
 * Converts between ASN.1 time records, 64-bit seconds since 1970 and display texts. Records are
 * first turned into an instant, with the caller choosing how the year is read, and the display
 * functions then share one formatter that shifts the instant to Korean time. The opposite
 * direction breaks an instant down in UTC and checks the year before filling a record. Functions
 * that read or report the PC's own zone go through the plat layer instead. The display functions
 * and the text parser store their result in the context; the record conversions leave it alone.
 */
#include "foundation/text/cert_time.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "plat/civil_time.h"
#include "plat/clock.h"

namespace {

constexpr int64_t kKoreaOffset = 9 * 3600;

// A two-digit UTCTime year is 19xx from 50 on (RFC 5280 4.1.2.5.1): a
// later year than 2049 has to be a GeneralizedTime. Display and comparison
// read it alike.
constexpr int kUtcTimePivot = 50;

int64_t full_year(int yy) { return yy < kUtcTimePivot ? 2000 + yy : 1900 + yy; }

// The year comes separately because a UTCTime holds two digits and a GeneralizedTime all of them.
// The record's millisec, mindiff and utc fields play no part in the result.
int64_t instant_of(const T_ASN1_TIME& t, int64_t year) {
  return plat::seconds_from_civil(year, t.month, t.day, t.hour, t.minute, t.second);
}

// "%Y-%m-%d %H:%M:%S" of the instant in Korean Standard Time, in a new block.
char* korean_time_text(T_CONTEXT* ctx, int64_t instant) {
  // Adding the offset and then breaking down as UTC gives Korean clock fields without asking for
  // the PC's zone: 2024-12-31 23:30:00 UTC becomes 2025-01-01 08:30:00.
  const plat::CivilTime c = plat::civil_from_seconds(instant + kKoreaOffset);
  char text[64];
  const int n =
      std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                    static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  // Only the n characters are requested and copied, 19 for a four-digit year. The terminator is
  // the spare zero byte that T_Alloc keeps behind a block.
  auto* copy = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(n)));
  if (copy != nullptr) std::memcpy(copy, text, static_cast<std::size_t>(n));
  return copy;
}

// Hands out one or two texts, or none when either cannot be allocated.
int hand_out_pair(T_CONTEXT* ctx, int64_t first, char** first_text, const int64_t* second,
                  char** second_text) {
  // Both texts are made before either output pointer is written, so a failure leaves the caller's
  // pointers as they were. A null second means that one text is wanted.
  char* a = korean_time_text(ctx, first);
  char* b = second != nullptr ? korean_time_text(ctx, *second) : nullptr;
  if (a == nullptr || (second != nullptr && b == nullptr)) {
    T_Free(ctx, a);
    T_Free(ctx, b);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  *first_text = a;
  if (second != nullptr) *second_text = b;
  return TI_SetResult(ctx, T_OK);
}

int break_down(time_t t, T_ASN1_TIME* out, int64_t min_year, int64_t max_year, int64_t year_base) {
  if (out == nullptr) return T_ERR_INPUT;
  const plat::CivilTime c = plat::civil_from_seconds(t);
  // The year is checked while still wide, since the record's field has 16 bits. On failure *out is
  // untouched, and the code is returned without being stored.
  if (c.year < min_year || c.year > max_year) return -1;
  *out = T_ASN1_TIME{};
  out->year = static_cast<int16_t>(c.year - year_base);
  out->month = static_cast<int16_t>(c.month);
  out->day = static_cast<int16_t>(c.day);
  out->hour = static_cast<int16_t>(c.hour);
  out->minute = static_cast<int16_t>(c.minute);
  out->second = static_cast<int16_t>(c.second);
  out->utc = 1;
  return T_OK;
}

}  // namespace

int T_ValidityToText(T_CONTEXT* ctx, const T_ASN1_TIME* notBefore, const T_ASN1_TIME* notAfter,
                     char** notBeforeText, char** notAfterText) {
  if (notBefore == nullptr || notBeforeText == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  const int64_t start = instant_of(*notBefore, full_year(notBefore->year));
  // A missing notAfter, or no place for its text, is no error: the first text alone is handed out.
  if (notAfter == nullptr || notAfterText == nullptr)
    return hand_out_pair(ctx, start, notBeforeText, nullptr, nullptr);
  const int64_t end = instant_of(*notAfter, full_year(notAfter->year));
  return hand_out_pair(ctx, start, notBeforeText, &end, notAfterText);
}

int TI_GeneralizedTimeToText(T_CONTEXT* ctx, const T_ASN1_TIME* time, char** text) {
  if (time == nullptr || text == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  return hand_out_pair(ctx, instant_of(*time, time->year), text, nullptr, nullptr);
}

int TI_WTLSValidityToText(T_CONTEXT* ctx, uint32_t notBefore, uint32_t notAfter,
                          char** notBeforeText, char** notAfterText) {
  if (notBeforeText == nullptr || notAfterText == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  // The unsigned 32-bit seconds are widened, so values past 2038 stay positive; 0xFFFFFFFF shows
  // as 2106-02-07 15:28:15.
  const int64_t end = notAfter;
  return hand_out_pair(ctx, notBefore, notBeforeText, &end, notAfterText);
}

time_t T_TimeTextToTime(T_CONTEXT* ctx, const char* text) {
  if (ctx == nullptr) return -1;
  // The tokenizer needs a writable buffer, so it works on a copy. A null text becomes an empty
  // one, finds no fields and ends in the 10005 case.
  std::string work = text != nullptr ? text : "";
  int fields[6] = {};
  int found = 0;
  char* save = nullptr;
  // "2024-03-05 14:07:09" fills the fields with 2024, 3, 5, 14, 7, 9. Reading stops after the
  // sixth, and what follows is ignored.
  for (char* token = T_StrTok(work.data(), "-: ", &save); token != nullptr && found < 6;
       token = T_StrTok(nullptr, "-: ", &save))
    fields[found++] = tk::text::leading_int(token);

  std::optional<int64_t> t;
  if (found == 6) {
    plat::CivilTime local;
    local.year = fields[0];
    local.month = fields[1];
    local.day = fields[2];
    local.hour = fields[3];
    local.minute = fields[4];
    local.second = fields[5];
    t = plat::from_local_time(local);
  }
  // Empty both when fields were missing and when the zone could not convert the local time.
  if (!t) {
    TI_SetResult(ctx, T_ERR_TIME_TEXT);
    return -1;
  }
  TI_SetResult(ctx, T_OK);
  return static_cast<time_t>(*t);
}

int T_TimeToGeneralizedTime(T_CONTEXT*, time_t t, T_ASN1_TIME* out) {
  return break_down(t, out, 0, 9999, 0);
}

int TI_TimeToUTCTime(T_CONTEXT*, time_t t, T_ASN1_TIME* out) {
  const int rc = break_down(t, out, 1900, 2099, 1900);
  // With base 1900 the year 2024 arrives as 124 and becomes 24; 1995 arrives as 95 and stays.
  if (rc == T_OK && out->year >= 100) out->year = static_cast<int16_t>(out->year - 100);
  return rc;
}

time_t T_UTCTimeToTime(T_CONTEXT*, const T_ASN1_TIME* time) {
  if (time == nullptr) return -1;
  return static_cast<time_t>(instant_of(*time, full_year(time->year)));
}

time_t T_GeneralizedTimeToTime(T_CONTEXT*, const T_ASN1_TIME* time) {
  if (time == nullptr) return -1;
  return static_cast<time_t>(instant_of(*time, time->year));
}

int T_GetUtcOffset(T_ENV*) {
  const int64_t now = plat::now();
  const auto local = plat::to_local_time(now);
  // Reading the local clock fields as if they were UTC gives an instant that is off by exactly the
  // zone's offset, 32400 in Korea. A failed conversion reports 0.
  return local ? static_cast<int>(plat::seconds_from_civil(*local) - now) : 0;
}

struct tm* T_LocalTime(const time_t* t, struct tm* out) {
  if (t == nullptr || out == nullptr) return nullptr;
  const auto local = plat::to_local_time(*t);
  // Checked before *out is cleared, so a null return leaves the caller's structure unchanged. The
  // difference has to fit the int that tm_year is.
  if (!local || local->year - 1900 < INT_MIN || local->year - 1900 > INT_MAX) return nullptr;
  *out = tm{};
  out->tm_year = static_cast<int>(local->year - 1900);
  // struct tm counts months from 0 and years from 1900, while the plat record counts months from
  // 1.
  out->tm_mon = local->month - 1;
  out->tm_mday = local->day;
  out->tm_hour = local->hour;
  out->tm_min = local->minute;
  out->tm_sec = local->second;
  out->tm_wday = local->weekday;
  out->tm_yday = local->yearday;
  out->tm_isdst = local->dst ? 1 : 0;
  return out;
}
