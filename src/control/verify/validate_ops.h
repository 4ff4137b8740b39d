// Validation of certificates that arrive from outside (a message's signer,
// an enveloping's recipients) with the configured method; OCSP requests
// are signed with a requester the caller gives or the user chooses.
#pragma once

#include "control/control.h"
#include "env/cssm_data.h"
#include "services/cms/named_cert.h"

// Validates one certificate. A government certificate goes to the
// validation server; others by path validation with CRLs or by OCSP (usage
// 2 when storeClass is 3, else 1). The result is the control's last error:
// 0; -1 no context or certificate, or no requester chosen; a library code.
int AxValidateCert_SelectOwner(AxControl* c, const CSSM_DATA* cert, const CSSM_DATA* requesterCert,
                               const CSSM_DATA* requesterKey, int storeClass, int reserved);
// Validates every certificate of a list that has one: by OCSP in one
// request, or each by AxVerifyCert with kind and storeClass. 0; the check's
// code or the first certificate's failure; -1 (last error -2) without
// context or list, -1 when no requester was chosen.
int AxValidateCertInCertList_SelectOwner(AxControl* c, const T_NAMED_CERT_ENTRY* list,
                                         const CSSM_DATA* requesterCert,
                                         const CSSM_DATA* requesterKey, int kind, int storeClass);
