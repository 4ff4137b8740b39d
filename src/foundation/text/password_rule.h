// The composition rule for new passwords of the certificate dialogs.
#pragma once

#include "env/context.h"

// 0 when the password has at least minNonDigits characters that are not
// '0' to '9' and at least minDigits that are; otherwise 20011 is stored and
// -1 returned. With repeatCheck 2 or more, a character that occurs more than
// twice anywhere in a non-empty password stores 20012 and returns -1.
// Success stores nothing. The password is neither copied nor logged.
int T_CheckPasswordRule(T_CONTEXT* ctx, const char* password, int minNonDigits, int minDigits,
                        int repeatCheck);
