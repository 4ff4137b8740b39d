// The texts a certificate is shown with: its type and issuing authority by
// certificate-policy OID, the Korean display names of CA organisations and
// back, and the check of a government-PKI certificate by the GPKI library.
// Output texts are code page 949.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// Every output buffer of the name lookups holds at least this many bytes.
inline constexpr int T_POLICY_NAME_SIZE = 256;
// The GPKI library's error text holds at most this many bytes.
inline constexpr int T_GPKI_ERROR_TEXT_SIZE = 1024;

// The certificate type of the first table row with the dotted OID, else
// "일반인증서". 0; -1 a null OID or output.
int T_GetPolicyTypeName(T_CONTEXT* ctx, const char* policyOid, char* type);
// The issuer text of the first row with the OID; issuer is left as it is
// when no row has it. 0; -1 a null OID or output.
int T_GetPolicyIssuerName(const char* policyOid, char* issuer);
// The Korean name of a CA organisation (ASCII case ignored), else org
// itself. 0; -1 a null org or output.
int T_GetCaDisplayName(T_CONTEXT* ctx, const char* org, char* display);
// The organisation of a Korean CA name, else display itself. 0; -1 a null
// name or output.
int T_GetCaOrgName(T_CONTEXT* ctx, const char* display, char* org);

// Checks a government-PKI certificate against its CA certificate with the
// GPKI library and "gpkiapi.conf" in the toolkit folder. 0 valid; 60001 an
// empty certificate; 50002 the library is not bound; 100000 refused, with
// the library's error text (at most T_GPKI_ERROR_TEXT_SIZE bytes with its
// terminator) in errorText when one is given. Stored.
int T_VerifyCertByGpki(T_CONTEXT* ctx, const CSSM_DATA* cert, const CSSM_DATA* caCert,
                       char* errorText);
