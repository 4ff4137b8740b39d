/*
 * Releases what hangs off the verification record and then the record itself. The helpers are
 * handed ctx or vc, so both the record and ctx->verifyCtx stay in place until the last of them has
 * run.
 */
#include "storage/config/verify_context.h"

#include "env/alloc.h"
#include "env/env.h"
#include "services/cms/session_key.h"
#include "services/ldap/ldap_cache.h"
#include "services/validate/server_lists.h"

void TI_FreeVerifyContext(T_CONTEXT* ctx) {
  // A repeated call finds verifyCtx null and stops here.
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return;
  T_VERIFY_CONTEXT* vc = ctx->verifyCtx;
  T_FreeDirServerList(ctx);
  T_FreeOcspServerList(ctx);
  T_FreeOidList(ctx, vc->initialPolicies.list);
  vc->initialPolicies.list = nullptr;
  vc->initialPolicies.count = 0;
  T_FreeOidList(ctx, vc->policy.acceptablePolicies.list);
  vc->policy.acceptablePolicies = T_POLICY_SET{};
  TI_ClearNameConstraints(ctx, &vc->policy.nameConstraints);
  T_CloseLdapConnections(vc);
  T_FreeCertChainNodes(ctx, vc->trustedRoot);
  vc->trustedRoot = nullptr;
  T_FreeCertChainNodes(ctx, vc->validationItems);
  vc->validationItems = nullptr;
  T_Free(ctx, vc->trustedRootName);
  vc->trustedRootName = nullptr;
  T_FreePolicyTree(vc, vc->policy.validPolicyTree);
  vc->policy.validPolicyTree = nullptr;
  // Only cleared, with no free of its own.
  vc->policy.currentTreeLevel = nullptr;
  T_CloseAsn1Session(ctx);
  T_ClearSessionKey(vc);
  T_ClearCMSKeyParams(vc);
  // currentCert is borrowed, so it gets no free before the record goes.
  T_Free(ctx, vc);
  ctx->verifyCtx = nullptr;
}
