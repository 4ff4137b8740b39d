// Parts of DN texts (most specific RDN first, "c=" last, values in code page
// 949): the common name, the first unit, the organisation, and whether the
// name belongs to the government PKI or an accredited CA. Text work only; no
// ASN.1. Every function returns -1 for a null context.
#pragma once

#include "env/context.h"

// The cn= value (the keyword in any case once "cn=" or "CN=" occurs) in a
// new block, trimmed. It ends at the first "," or "+" that is not escaped
// with a backslash; an escaped comma becomes ", " and any other escaped
// character loses its backslash. 0; 20007 null or empty DN or null out;
// -1 no cn=; 20006. Stored.
int T_GetCNFromDN(T_CONTEXT* ctx, const char* dn, char** out);

// The first ou= value (any case), upper-cased, up to the next comma, in a
// new block; "ou=" with nothing before the comma or the end gives an empty
// text. 0; 20007; -1 no ou=; 20006. Stored.
int T_GetOUFromDN(T_CONTEXT* ctx, const char* dn, char** out);

// Copies the organisation into the caller's zeroed buffer without a
// terminator: the o= value; else the most specific dc= value; else, when the
// DN holds "ou=", its most general component, keyword included. A buffer as
// long as the DN text always suffices. 0 (stored); 20007 (stored) for a null
// DN. A DN without "o=", "O=", "dc=", "DC=" or "ou=" gives 0, copies nothing
// and leaves the context's result as it was.
int T_GetOrgFromDN(T_CONTEXT* ctx, const char* dn, char* out);

// Appends the comma-separated parts of text to out in reverse order, each but
// the last followed by the separator; leading blanks of each part are
// dropped. text is cut at its first comma. out must have room for
// strlen(text) + 1 more bytes plus one separator per comma. 0; -1 when text,
// separator or out is null. The context is not used.
int TI_ReverseDNComponents(T_CONTEXT* ctx, char* text, const char* separator, char* out);

// *isGovernment = 1 when the DN's organisation is "Government of Korea",
// "Public of Korea" or "Private of Korea" (ignoring case), else 0. 0 (stored);
// 20007 (stored) for a null DN or flag. A DN that names no organisation (as
// for T_GetOrgFromDN) leaves the flag as the caller set it.
int T_IsGPKIDN(T_CONTEXT* ctx, const char* dn, int* isGovernment);

// The same for the accredited CAs: yessign, CrossCert, KICA, NCASign,
// SignKorea and TradeSign.
int T_IsAccreditedCADN(T_CONTEXT* ctx, const char* dn, int* isAccredited);
