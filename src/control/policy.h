// The certificate-policy filter that the policy operations' selection uses.
#pragma once

#include "control/control.h"

// Stores the text (at most 1023 characters) as the object's policy text.
// False, changing nothing, for a null or empty text.
bool AxSetPolicyText(AxControl* c, const char* text);
