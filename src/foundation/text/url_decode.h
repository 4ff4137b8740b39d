// URL escapes in texts taken from certificate extensions.
#pragma once

#include "env/context.h"

// Decodes "+" to a blank and "%" with two hex digits to that byte into a new
// block (*out); a "%" not followed by two hex digits is copied as it is.
// 0; -1 with 20006 (memory) or 20007 (null text or out) stored.
int T_UrlDecode(T_CONTEXT* ctx, const char* text, char** out);
