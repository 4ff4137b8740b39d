// The C form of a decoded ASN.1 UTCTime or GeneralizedTime, as the codec
// hands validity, revocation and message times to the toolkit.
#pragma once

#include <cstdint>

struct T_ASN1_TIME {
  int16_t year;   // two digits (0-99) in a UTCTime, the full year in a GeneralizedTime
  int16_t month;  // 1-12
  int16_t day;    // 1-31
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t millisec;
  int16_t mindiff;  // minutes of a "+hhmm" / "-hhmm" suffix
  uint8_t utc;      // 1: the value ended in "Z"
};
// The toolkit reads year to second as UTC: DER, which certificates and the
// protocols use, allows no other form.
