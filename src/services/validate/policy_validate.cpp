// T_ValidateCertPathWithPolicy: the chain from the top down, each
// certificate through the policy step, then the preparation for the next
// one or, at the end certificate, the wrap-up.
#include <cstring>
#include <optional>

#include "env/result.h"
#include "services/validate/cert_chain.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/chain_build.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/path_cert_check.h"
#include "services/validate/path_engine.h"
#include "services/validate/path_step.h"
#include "services/validate/policy_path.h"
#include "services/validate/policy_tree.h"
#include "services/validate/validate_codes.h"
#include "services/validate/validate_front.h"
#include "storage/config/cm_context.h"
#include "storage/config/config_common.h"
#include "storage/config/verify_context.h"

namespace {

constexpr int kNamedBind = 4;

bool has_data(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length != 0; }

// 6.1.2: the counters from the three initial inputs, a fresh tree, empty
// name-constraint lists.
int start_run(T_VERIFY_CONTEXT* vctx, int n) {
  // The value n + 1 means no limit: a path of n certificates lowers a counter n times at most, so
  // for n = 3 it goes from 4 to no less than 1 unless an extension lowers it. An initial input of
  // 1 starts its counter at 0, in force from the first certificate.
  T_POLICY_STATE& p = vctx->policy;
  p.pathLength = n;
  p.treeLevel = 0;
  TI_ClearNameConstraints(vctx->owner, &p.nameConstraints);
  p.explicitPolicyCounter = p.initialExplicitPolicy == 1 ? 0 : n + 1;
  p.inhibitAnyPolicyCounter = p.initialAnyPolicyInhibit == 1 ? 0 : n + 1;
  p.policyMappingCounter = p.initialPolicyMappingInhibit == 1 ? 0 : n + 1;
  p.maxPathLength = n;
  // Also frees the tree an earlier run left in the context.
  return TI_StartPolicyTree(vctx);
}

// With the path-validation option off the chain's issuer is not trusted
// for anything; a private PKI with an active directory has its issuer
// looked up there under the default identity.
std::optional<asn1::Certificate> directory_issuer(T_VERIFY_CONTEXT* vctx,
                                                  const asn1::Certificate& cert) {
  T_CONTEXT* ctx = vctx->owner;
  const T_CONFIG_COMMON* config = T_GetConfigInfo(ctx);
  const T_DIR_BIND_INFO* bind = T_GetDirBindInfo(ctx);
  if (config == nullptr || bind == nullptr || std::strcmp(config->COMMON_PKITYPE, "PPKI") != 0 ||
      config->COMMON_ISACTIVEDS != 1)
    return std::nullopt;
  bool noPlace = false;
  return TI_SearchIssuerInDirectory(vctx, cert, kNamedBind, bind->defaultBind, bind->defaultBind,
                                    &noPlace);
}

int step_with_refetch(T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, T_PATH_WALK* walk, int node,
                      int kind, int usage, int index) {
  const asn1::Certificate& cert = walk->d.certs[node];
  const bool haveIssuer = node + 1 < walk->n;
  const asn1::Certificate* issuer = walk->issuer_of(node);
  std::optional<asn1::Certificate> found;
  // With path validation off, the chain's own issuer is replaced by the one found in the
  // directory, or by null; run_step accepts a null issuer in that mode.
  if (vctx->pathValidationOp == 0) {
    found = directory_issuer(vctx, cert);
    issuer = found ? &*found : nullptr;
  }
  const T_REVOCATION_SOURCES sources = TI_SourcesFor(vctx, *walk, node);
  // The walk numbers its nodes from the end certificate, so node 0 is the last one checked.
  const T_PATH_PLACE place{&sources, TI_IsSelfIssued(vctx, cert), node == 0};
  const int rc =
      TI_PolicyStepAt(vctx, kind, usage, &cert, issuer, walk->issuer_inherits(node), index, place);
  // Once the step has passed, the issuer from the directory is written to the chain node above,
  // provided that there is one.
  if (rc != 0 || !found || !haveIssuer) return rc;
  const int up = TI_UpdateChainNodeCert(vctx, nullptr, &*found, chain, node + 1);
  // A result of -1 from the update does not fail the validation; other codes do.
  return up == -1 ? 0 : up;
}

bool has_extension(const asn1::Certificate& c, const asn1::OidLiteral& id) {
  const auto& exts = c.tbsCertificate.extensions;
  return exts && asn1::find_extension(*exts, asn1::Oid(id)) != nullptr;
}

int validate(T_CONTEXT* ctx, T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, int usage) {
  vctx->policyProcessing = 1;
  vctx->chainComplete = 1;
  const bool pathOn = vctx->pathValidationOp != 0;
  T_PATH_WALK walk;
  // The root is needed when the path must end at it or when publicCaFlag is set. Otherwise
  // walk.root stays empty and anchorOnChain is false.
  if (pathOn || vctx->publicCaFlag != 0)
    if (const int rc = TI_DecodeTrustedRoot(vctx, &walk.root); rc != 0) return rc;
  T_CERT_CHAIN_NODE* head = chain;
  int rc = T_BuildCertChain(ctx, nullptr, vctx->pathValidationOp, vctx->crlCheckOp, 1, &head);
  if (rc != 0) return rc;
  // Measured after the build call, so the walk covers the chain as it stands then.
  const int n = TI_GetChainLength(vctx, chain);
  if ((rc = TI_DecodeChain(ctx, chain, &walk.d)) != 0) return rc;
  walk.n = n;
  walk.anchorOnChain = walk.root && TI_IsTrustedTop(walk.d.certs[n - 1], *walk.root);
  TI_PrepareWalk(&walk);
  if ((rc = start_run(vctx, n)) != 0) return rc;
  // The path must end at the trusted root, whatever the top says of itself.
  if (pathOn && !walk.anchorOnChain && (n >= 2 || TI_IsSelfIssued(vctx, walk.d.certs[0])))
    return T_ERR_VAL_NOT_TRUSTED;
  for (int i = 1; i <= n; ++i) {
    // Step 1 is the top of the chain: with n = 3, i = 1, 2, 3 visits nodes 2, 1, 0.
    const int node = n - i;
    const asn1::Certificate& cert = walk.d.certs[node];
    const bool selfIssued = TI_IsSelfIssued(vctx, cert);
    int isCa = 0;
    TI_IsCaCert(vctx, &cert, &isCa);
    int kind = isCa ? T_PATH_KIND_CA : T_PATH_KIND_END;
    // The top counts as anchor when it is the trusted root or, with path validation off, when it
    // is self-issued. Lower certificates do not qualify, even if self-issued.
    const bool anchor = i == 1 && (walk.anchorOnChain || (!pathOn && selfIssued));
    if (anchor) {
      kind = T_PATH_KIND_ANCHOR;
      // No revocation sources, and the certificate is passed as its own issuer: for this kind the
      // step looks at the validity period alone.
      const T_PATH_PLACE place{nullptr, true, i == n};
      rc = TI_PolicyStepAt(vctx, kind, usage, &cert, &cert, nullptr, i, place);
      // A chain made of the anchor alone has no later step, so the wrap-up has to happen here.
      if (rc == 0 && i == n) rc = TI_PolicyWrapUp(vctx, kind, &cert);
      if (rc != 0) return rc;
      continue;  // the root's own extensions bind nothing below it
    }
    if (i < n && !isCa) {
      // A certificate that issued another one on the path must be a CA.
      rc = has_extension(cert, asn1::oids::kBasicConstraints) ? T_ERR_VAL_NOT_CA : 50015;
    } else {
      rc = step_with_refetch(vctx, chain, &walk, node, kind, usage, i);
    }
    if (rc == 0)
      rc = i == n ? TI_PolicyWrapUp(vctx, kind, &walk.d.certs[node])
                  : TI_PreparePolicyNext(vctx, kind, &walk.d.certs[node], selfIssued);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

int T_ValidateCertPathWithPolicy(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, int usage) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  // Just the first node is tested here; the rest of the chain is left to the build and decode
  // calls in validate.
  if (chain == nullptr || !has_data(chain->cert)) return TI_SetResult(ctx, T_ERR_VAL_NO_CHAIN);
  return TI_SetResult(ctx, TI_Guarded([&] { return validate(ctx, ctx->verifyCtx, chain, usage); }));
}
