// The names the policy and CA tables give the rows of the certificate
// choice and of the certificate manager.
#pragma once

#include "control/select/cert_rows.h"

// The certificate type of the node's first policy, and the issuing CA's
// Korean name (for a government certificate the issuer its policy names,
// or the prosecution service's name for its own unit).
AxRowNaming AxTableRowNaming();
// The CA organisation behind a display name (out: 256 bytes).
void AxTableIssuerOrg(T_CONTEXT* ctx, const char* displayName, char* out);
