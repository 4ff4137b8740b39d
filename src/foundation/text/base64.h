// Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Byte strings
// reach the page and come back from it in this form.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

// Encodes in into a new text block (out.Length = its character count).
// 0, or 20006 stored and returned when memory is exhausted.
int T_Base64Encode(T_CONTEXT* ctx, const CSSM_DATA* in, CSSM_DATA* out);

// Decodes a NUL-terminated text into a new block; see T_Base64DecodeData.
int T_Base64Decode(T_CONTEXT* ctx, const char* text, CSSM_DATA* out);

// Decodes at most in.Length characters, stopping early at a NUL or at the
// first "=". The decoder is lenient the way stored data expects: a character
// outside the alphabet is not decoded but still takes its place in the
// quartet. 0, or 20006 stored and returned.
int T_Base64DecodeData(T_CONTEXT* ctx, const CSSM_DATA* in, CSSM_DATA* out);

// Decodes text that must be Base64 as the page sends it: only characters
// of the alphabet, then at most two "=" that complete the last quartet; a
// last quartet without its padding is taken (two or three characters),
// a lone character is not. 0; 20010 stored and returned for any other
// text (a blank, a line break, a character outside the alphabet, "=" in
// the middle), with nothing written; 20006.
int T_Base64DecodeStrict(T_CONTEXT* ctx, const char* text, CSSM_DATA* out);

namespace tk::text {

// Whether c is one of the 64 characters of the alphabet ("=" is not).
bool is_base64_char(uint8_t c);

// Whether the whole text is Base64 as T_Base64DecodeStrict takes it.
bool is_strict_base64(const char* text);

}  // namespace tk::text
