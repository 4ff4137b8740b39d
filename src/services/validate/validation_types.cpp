#include "services/validate/validation_types.h"

#include <initializer_list>

#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/verify_context.h"

void TI_FreeOidValue(T_CONTEXT* ctx, T_OID_VALUE* oid) {
  if (oid == nullptr) return;
  T_Free(ctx, oid->data);
  T_Free(ctx, oid);
}

void TI_FreeDataRecord(T_CONTEXT* ctx, CSSM_DATA* data) {
  if (data == nullptr) return;
  T_Free(ctx, data->Data);
  T_Free(ctx, data);
}

namespace {

void free_oid_list(T_CONTEXT* ctx, T_OID_LIST* list) {
  while (list != nullptr) {
    T_OID_LIST* next = list->next;
    TI_FreeOidValue(ctx, list->oid);
    T_Free(ctx, list);
    list = next;
  }
}

}  // namespace

int T_FreeOidList(T_CONTEXT* ctx, T_OID_LIST* list) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  free_oid_list(ctx, list);
  return T_OK;
}

int T_FreeCertChainNodes(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  while (chain != nullptr) {
    T_CERT_CHAIN_NODE* next = chain->next;
    T_Free(ctx, chain->certName);
    T_Free(ctx, chain->crlName);
    TI_FreeDataRecord(ctx, chain->cert);
    TI_FreeDataRecord(ctx, chain->crl);
    T_Free(ctx, chain);
    chain = next;
  }
  return T_OK;
}

void T_FreePolicyTree(T_VERIFY_CONTEXT* vctx, T_POLICY_NODE* node) {
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  while (node != nullptr) {
    T_POLICY_NODE* sibling = node->nextSibling;
    T_FreePolicyTree(vctx, node->firstChild);
    TI_FreeOidValue(ctx, node->validPolicy);
    free_oid_list(ctx, node->expectedPolicies.list);
    T_Free(ctx, node);
    node = sibling;
  }
}

void TI_ClearNameConstraints(T_CONTEXT* ctx, T_NAME_CONSTRAINTS* nc) {
  if (nc == nullptr) return;
  for (T_STRING_LIST* l : {&nc->permittedDn, &nc->permittedDns, &nc->permittedEmail,
                           &nc->excludedDn, &nc->excludedDns, &nc->excludedEmail})
    TI_ClearStringList(ctx, l);
}
