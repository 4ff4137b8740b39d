// The seam where validation by OCSP joins the front.
#include "env/result.h"
#include "services/ocsp/ocsp_client.h"
#include "services/validate/validate_codes.h"
#include "services/validate/validate_front.h"

// Asks about the first node of the chain alone: its certificate becomes a one-entry OCSP list. If
// adding it fails, the query is skipped and that code is returned; the list is released on both
// ways out.
int TI_ValidateChainByOcsp(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, const CSSM_DATA* signerCert,
                           const CSSM_DATA* signerKey, int usage) {
  if (chain == nullptr || chain->cert == nullptr || chain->cert->Data == nullptr ||
      chain->cert->Length == 0)
    return TI_SetResult(ctx, T_ERR_VAL_NO_CHAIN);
  T_OCSP_CERT_ENTRY* list = nullptr;
  int rc = T_AddOcspCert(ctx, chain->certName, chain->cert, &list);
  if (rc == T_OK) rc = T_ValidateCertsByOcsp(ctx, list, signerCert, signerKey, usage);
  T_FreeOcspCertList(ctx, list);
  return TI_SetResult(ctx, rc);
}
