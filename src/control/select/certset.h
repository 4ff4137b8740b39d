// The certificate set an operation works with: the user's choice in the
// selection dialog (AxSelectCertset) and the set made current with a
// checked password (AxOpenCertset), with the variants of the policy
// operations. The current set lives in the control object only.
#pragma once

#include "control/control.h"
#include "env/context.h"
#include "storage/media/media_info.h"

// Runs the selection dialog until a set is chosen, fills *out (password
// included) and notices a certificate that has expired or expires within
// 30 days. Purpose 1, 2: for use with a password; 3 without; 4 inside
// AxOpenCertset. Usage 1: the signing certificate, else key management.
// 0; -1 (no context, token log-in); 110007 cancelled; a storage or decoding
// code. The last error is set on failure.
int AxSelectCertset(AxControl* c, int purpose, int usage, T_MEDIA_INFO* out);
// The same, and the chosen certificate's serial text goes into out's and
// the current set's serial field.
int AxSelectCertset_Policy(AxControl* c, int purpose, int usage, T_MEDIA_INFO* out, int flag);

// Makes a set current after checking its password on the signing key: the
// chosen one (empty DN), the current one (its DN), or the one of that DN on
// the hard disk. A given password replaces a held one; otherwise the prompt
// runs when none is held or the set was looked up. 0; -1 cancelled or not
// chosen; -2 no context; 110001 a DN with a path separator or "..";
// a storage or key code. A failure zeroes the current set; the result is
// the last error.
int AxOpenCertset(AxControl* c, const char* dn, const char* password, int usage);
int AxOpenCertset_Policy(AxControl* c, const char* dn, const char* password, int usage, int flag);

// The record of a DN's set on the hard disk (the first folder of its CA's
// hard-disk medium), without its password. 0; 110001 for a DN that could
// leave the storage folders or does not fit; the CA list's code.
int AxLookupHardDiskSet(T_CONTEXT* ctx, const char* dn, T_MEDIA_INFO* mi);

// The library code a failed security-token log-in after the choice shows:
// PIN incorrect (PKCS#11 0xa0) 130007, locked (0xa4) 130009, and for the
// policy choice also PIN invalid (0xa2) 130008; 0 for other failures,
// which show nothing.
int AxTokenLoginNotice(int loginCode, bool policyChoice);

// Wipes the current set (password and PIN included).
void AxClearCurrentSet(AxControl* c);
