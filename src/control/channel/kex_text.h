// The texts of the key exchange with the web server: the URL encoding of
// the values sent, and the parser of the server's answer.
#pragma once

#include "control/control.h"

// Every byte other than A-Z, a-z, 0-9 and "@./\-_:" as "%" and two
// lower-case hex digits. A new T_Alloc text; null for a null input or no
// memory.
char* AxUrlEncode(const char* text);

// Takes "ALGO" and "CERT" from the answer "F0&KEY=VALUE&KEY=VALUE..." into
// the object's channel cipher (at most 11 characters) and server
// certificate text. The part before the first "&" is not read; a field is
// known by its key, the text before its first "="; its value ends at the
// next "=" (a Base64 certificate loses its padding, which the decoder does
// not need); the last of several fields counts. 1 for a null or empty
// answer, else 0.
int AxParseKexResponse(AxControl* c, const char* text);
