// Certificate times: display texts in Korean Standard Time (UTC + 9 hours,
// whatever the PC's zone), their parser, and conversions between time
// records and time values (seconds since 1970 UTC, 64 bits everywhere).
//
// Two-digit UTCTime years are read as RFC 5280 reads them, for display and
// comparison alike: 0-49 as 2000-2049, 50-99 as 1950-1999. Every time is
// shown shifted to Korean time, after 2038 too. The record's fields are
// read as UTC.
#pragma once

#include <cstdint>
#include <ctime>

#include "env/context.h"
#include "foundation/text/asn1_time.h"

static_assert(sizeof(time_t) == 8, "time values are 64-bit in every build");

// The display texts "%Y-%m-%d %H:%M:%S" (Korean time) of a UTCTime notBefore
// and, when notAfter and its text pointer are given, of a UTCTime notAfter,
// each in a new block. 0 (stored); 20007 without notBefore or its text
// pointer; 20006 (nothing handed out). The context may be null.
int T_ValidityToText(T_CONTEXT* ctx, const T_ASN1_TIME* notBefore, const T_ASN1_TIME* notAfter,
                     char** notBeforeText, char** notAfterText);

// The display text of a GeneralizedTime. 0 (stored); 20007; 20006.
int TI_GeneralizedTimeToText(T_CONTEXT* ctx, const T_ASN1_TIME* time, char** text);

// The display texts of the two WTLS validity times (seconds since 1970 UTC).
// Codes as T_ValidityToText.
int TI_WTLSValidityToText(T_CONTEXT* ctx, uint32_t notBefore, uint32_t notAfter,
                          char** notBeforeText, char** notAfterText);

// Reads six numbers (year, month, day, hour, minute, second) separated by
// any of "-", ":" and " " as a local time of the PC's zone, daylight saving
// as the zone has it on that date. The time value, with 0 stored; -1 with
// 10005 stored when fewer than six fields are given or the zone cannot
// convert it; -1 for a null context (nothing stored).
time_t T_TimeTextToTime(T_CONTEXT* ctx, const char* text);

// The record of an instant, broken down in UTC with the full year,
// millisecond 0, minute difference 0, utc 1. 0; 20007 null out; -1 when the
// year does not fit the record (0-9999). The context is not used.
int T_TimeToGeneralizedTime(T_CONTEXT* ctx, time_t t, T_ASN1_TIME* out);

// The same with the two-digit year of a UTCTime; -1 outside 1900-2099.
int TI_TimeToUTCTime(T_CONTEXT* ctx, time_t t, T_ASN1_TIME* out);

// The instant of a record: a UTCTime (two-digit year) or a GeneralizedTime
// (full year). -1 for a null record.
time_t T_UTCTimeToTime(T_CONTEXT* ctx, const T_ASN1_TIME* time);
time_t T_GeneralizedTimeToTime(T_CONTEXT* ctx, const T_ASN1_TIME* time);

// The PC's current offset from UTC in seconds (east positive, daylight
// saving included). The environment is not used.
int T_GetUtcOffset(T_ENV* env);

// The local time of *t broken down into *out (a copy, not a shared buffer).
// out, or null when the time cannot be converted or a pointer is null.
struct tm* T_LocalTime(const time_t* t, struct tm* out);
