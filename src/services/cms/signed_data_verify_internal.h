// The verification of signed data with a second signature check of the
// caller's choosing, for the token road.
#pragma once

#include <functional>

#include "env/context.h"
#include "env/cssm_data.h"

// The same with another check after a failed software check in place of
// the CryptoAPI one: given the signer's digest code, the signed data and
// the signature, 0 makes the message valid; any other answer leaves the
// software check's code as the result.
using T_CMS_SECOND_CHECK =
    std::function<int(int hashAlg, const CSSM_DATA& data, const CSSM_DATA& signature)>;
int TI_VerifySignedDataWith(T_CONTEXT* ctx, const CSSM_DATA* message,
                            const CSSM_DATA* detachedContent, const CSSM_DATA* signerCert,
                            const T_CMS_SECOND_CHECK* secondCheck);
