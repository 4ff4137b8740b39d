// Conversions between the Korean code page 949 (the toolkit's texts) and the
// UTF-8 and BMPString values of certificates, directories and tokens.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

// A decoded BMPString: count 16-bit units.
struct T_BMP_STRING {
  int16_t length;
  const uint16_t* value;
};

// CP949 text to UTF-8 in out (a new block, NUL-terminated; Length its byte
// count). A code the code page does not map, and a lead byte that the text
// ends after, become the two bytes C0 A0. -1 (with "<index> ERROR" on the
// standard output, nothing handed out) for a pair outside the table of
// codes 0x8141 to 0xFEFE (lead byte 0x80 or 0xFF, a trail byte below 0x41
// after 0x81, 0xFF after 0xFE); 20007 for a null text or out; 20006. Stored.
int T_Cp949ToUtf8(T_CONTEXT* ctx, const char* text, CSSM_DATA* out);

// UTF-8 to CP949 text (a new block): ASCII is copied, a Hangul syllable
// U+AC00 to U+D7A3 becomes its double-byte code, and every other byte of 0x80
// or more becomes one "?". 0; -1 with 20006 or 20007 stored.
int T_Utf8ToCp949(T_CONTEXT* ctx, const CSSM_DATA* utf8, char** out);

// BMPString to CP949 text (a new block): an ASCII unit gives its byte (also
// when its two bytes come swapped, as 0x4100 for "A"), a Hangul syllable its
// double-byte code, and every other unit "?". 0; -1 with 20006 or 20007
// stored.
int T_BmpStringToCp949(T_CONTEXT* ctx, const T_BMP_STRING* bmp, char** out);
