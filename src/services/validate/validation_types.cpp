/*
 * Releases the heap structures of path validation: chains, policy trees, name constraints and the
 * small records they hold. A null structure means there is nothing to do.
 */
#include "services/validate/validation_types.h"

#include <initializer_list>

#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/verify_context.h"

void TI_FreeOidValue(T_CONTEXT* ctx, ObjectID* oid) {
  if (oid == nullptr) return;
  T_Free(ctx, oid->value);
  T_Free(ctx, oid);
}

void TI_FreeDataRecord(T_CONTEXT* ctx, CSSM_DATA* data) {
  if (data == nullptr) return;
  T_Free(ctx, data->Data);
  T_Free(ctx, data);
}

int T_FreeCertChainNodes(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  while (chain != nullptr) {
    // The link is read before the node is freed, because it lies inside the node.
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
    // Recursion goes down to the children while the loop takes the siblings, so stack use grows
    // with the depth of the tree, not its width.
    T_FreePolicyTree(vctx, node->firstChild);
    TI_FreeOidValue(ctx, node->validPolicy);
    TI_FreeOidNodes(ctx, node->expectedPolicies.list);
    T_Free(ctx, node);
    node = sibling;
  }
}

void TI_ClearNameConstraints(T_CONTEXT* ctx, T_NAME_CONSTRAINTS* nc) {
  if (nc == nullptr) return;
  // The struct itself stays in place. A list added to it must be named here too, or its texts
  // outlive the path.
  for (T_STRING_LIST* l :
       {&nc->permittedDn, &nc->permittedDns, &nc->permittedEmail, &nc->excludedDn, &nc->excludedDns,
        &nc->excludedEmail, &nc->permittedUri, &nc->permittedIp, &nc->excludedUri, &nc->excludedIp})
    TI_ClearStringList(ctx, l);
}
