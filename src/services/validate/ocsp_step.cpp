// The seam where validation by OCSP joins the front.
#include "env/result.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_codes.h"
#include "services/validate/validate_front.h"

int TI_ValidateChainByOcsp(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, const CSSM_DATA*,
                           const CSSM_DATA*, int) {
  if (chain == nullptr || chain->cert == nullptr || chain->cert->Data == nullptr ||
      chain->cert->Length == 0)
    return TI_SetResult(ctx, T_ERR_VAL_NO_CHAIN);
  return TI_SetResult(ctx, T_ERR_NO_OCSP_SERVER);
}
