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

namespace tk::text {

// Whether c is one of the 64 characters of the alphabet ("=" is not).
bool is_base64_char(uint8_t c);

}  // namespace tk::text
