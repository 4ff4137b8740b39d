// Text helpers shared across the toolkit: a re-entrant tokenizer, case
// handling that respects code page 949, and in-place clean-up of blanks in
// names. Texts are NUL-terminated and in the system code page (949).
#pragma once

#include <string>
#include <string_view>

#include "env/context.h"

// The next token of text (or, for a null text, of the rest saved in *save):
// leading delimiters are skipped, the delimiter ending the token is
// overwritten with a NUL and *save is left just after it. Null when no token
// is left. Safe for nested tokenizing: all state is in *save.
char* T_StrTok(char* text, const char* delimiters, char** save);

// Upper-cases 'a' to 'z' in place, leaving both bytes of every double-byte
// character alone. 0; 20007 for a null or empty text; -1 for a null context.
// Stores nothing: callers use it as a step of their own work.
int T_ToUpperAscii(T_CONTEXT* ctx, char* text);

// Drops leading and trailing blanks and collapses every inner run of blanks
// into one, in place, at any length. 0 (stored; an empty text returns 0
// without storing); 20007 (stored) for a null text; -1 for a null context.
int T_TrimSpaces(T_CONTEXT* ctx, char* text);

// Normalises the blanks of a DN text in place: a run of blanks is dropped at
// the start, before or after "," and "=", and any other run becomes one blank
// (a trailing run leaves one). 0; -1 for a null text or one over 300
// characters, which is left unchanged. The context is not used.
int T_NormalizeDnSpaces(T_CONTEXT* ctx, char* text);

// Compares ignoring ASCII case: 0 when equal, else the sign of the first
// difference of the lower-cased bytes. A null text sorts before any other.
int T_StrICmp(const char* a, const char* b);

namespace tk::text {

// A copy with 'a' to 'z' upper-cased, double-byte characters left alone.
std::string upper_ascii(std::string_view text);

// A copy of text in a new toolkit block (NUL-terminated), or null when
// memory runs out or the text is too long for the allocator.
char* alloc_text(std::string_view text);

// The number that the text begins with, the way atoi reads it (blanks, a
// sign, digits; 0 when there are none), saturated instead of overflowing.
int leading_int(std::string_view text);

}  // namespace tk::text
