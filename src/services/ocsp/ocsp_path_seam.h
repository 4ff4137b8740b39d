// What the OCSP client needs from path validation, as replaceable calls:
// path validation by default, stand-ins in tests.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

struct T_OCSP_PATH_CALLS {
  // 0 when the certificate's signatures chain to the trusted root and every
  // certificate of the chain is within its validity; no CRL is fetched and
  // no key usage is required. Else the validation code.
  int (*checkChain)(T_CONTEXT* ctx, const CSSM_DATA* cert);
  // Full local validation with CRLs for the usage (the fall-back when no
  // responder answers): 0 or the validation code.
  int (*validateLocally)(T_CONTEXT* ctx, const CSSM_DATA* cert, int usage);
  // The issuer certificate as chain building finds it: 0 with a new DER
  // block in *issuer (T_Alloc) and its subject DN text in *name (T_Alloc);
  // the chain-building code otherwise.
  int (*findIssuer)(T_CONTEXT* ctx, const CSSM_DATA* cert, CSSM_DATA* issuer, char** name);
};

// Installs the calls (null restores path validation).
void TI_SetOcspPathCalls(const T_OCSP_PATH_CALLS* calls);
const T_OCSP_PATH_CALLS& TI_OcspPathCalls();
