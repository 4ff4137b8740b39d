// Certificates and CRLs handed in beside the chains: they serve every
// validation until they are cleared.
#include "env/alloc.h"
#include "env/result.h"
#include "services/validate/cert_chain.h"
#include "services/validate/validate_codes.h"
#include "services/validate/validate_front.h"
#include "storage/config/result_codes.h"
#include "storage/config/verify_context.h"

namespace {

bool has_data(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length != 0; }

// Appends one item to vctx->validationItems. Only one of cert and crl is filled and next is not
// set here, so the list depends on T_Alloc returning zeroed memory.
int add_item(T_CONTEXT* ctx, const CSSM_DATA* data, bool isCrl) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (!has_data(data)) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  auto* node = static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx, 1, sizeof(T_CERT_CHAIN_NODE)));
  if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  CSSM_DATA*& slot = isCrl ? node->crl : node->cert;
  // The node owns this copy, which T_FreeCertChainNodes later releases. If the copy fails, the
  // node is not linked yet, so freeing it alone leaves the list as it was.
  slot = TI_CopyDataRecord(ctx, data);
  if (slot == nullptr) {
    T_Free(ctx, node);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  // Walking the address of each link lets an empty list take the same path as a filled one. Items
  // keep the order they were added in, and duplicates are kept.
  T_CERT_CHAIN_NODE** tail = &vctx->validationItems;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return TI_SetResult(ctx, 0);
}

}  // namespace

int T_AddValidationCert(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  return add_item(ctx, cert, false);
}

int T_AddValidationCrl(T_CONTEXT* ctx, const CSSM_DATA* crl) { return add_item(ctx, crl, true); }

int T_ClearValidationItems(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  T_FreeCertChainNodes(ctx, vctx->validationItems);
  // The release gets the head by value, so the field must be reset here; otherwise the next add
  // would walk freed nodes.
  vctx->validationItems = nullptr;
  return TI_SetResult(ctx, 0);
}
