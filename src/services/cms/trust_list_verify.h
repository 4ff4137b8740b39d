// Signed certificate trust lists: PKCS#7 signed data whose content is the
// trust list itself (content type 1.3.6.1.4.1.311.10.1), its signature
// over the list's content octets (or over signed attributes whose
// messageDigest is their digest).
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// Verifies the first signer of a trust-list message, whose certificate
// comes from the message, or is the one given when the message carries
// none; the trust list's DER goes to *out. 0; 60000; 60001; 10000; 10002;
// 60013; 60012 not signed data or not a trust list; 60029 the message or
// its signer is not version 1; 60015; 60016; 50002; 60004; 60006; 50024;
// the signature check's codes; 20006. Stored.
int T_VerifyCtl(T_CONTEXT* ctx, const CSSM_DATA* message, CSSM_DATA* out,
                const CSSM_DATA* signerCert);
