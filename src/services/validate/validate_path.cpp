#include <cstring>
#include <optional>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/x509/cert_fields.h"
#include "services/validate/cert_chain.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/chain_build.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/path_cert_check.h"
#include "services/validate/path_engine.h"
#include "services/validate/path_step.h"
#include "services/validate/policy_checks.h"
#include "services/validate/trust_list_route.h"
#include "services/validate/validate_codes.h"
#include "services/validate/validate_front.h"
#include "storage/config/verify_context.h"

namespace {

constexpr int kNoPathLimit = 1000;

bool has_data(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length != 0; }

// The working state of one path validation, set up for n certificates; the
// caller's initial policy set is restored when it ends, whatever policy
// mappings did to it.
class PathState {
 public:
  PathState(T_VERIFY_CONTEXT* vctx, int n) : vctx_(vctx) {
    T_CONTEXT* ctx = vctx->owner;
    ok_ = TI_PolicySetCopy(ctx, &vctx->initialPolicies, &saved_) == 0;
    T_POLICY_STATE& p = vctx->policy;
    p.maxPathLength = kNoPathLimit;
    // Past the end certificate's index: a policy is required only where a
    // CA's policyConstraints or the caller's initial set asks for one.
    p.explicitPolicyCounter = n + 2;
    p.policyMappingCounter = n + 1;
    TI_PolicySetClear(ctx, &p.acceptablePolicies);
    p.acceptablePolicies.anyPolicy = 1;
    TI_ClearNameConstraints(ctx, &p.nameConstraints);
  }
  ~PathState() {
    T_CONTEXT* ctx = vctx_->owner;
    if (ok_) {
      TI_PolicySetClear(ctx, &vctx_->initialPolicies);
      vctx_->initialPolicies = saved_;
    }
    TI_ClearNameConstraints(ctx, &vctx_->policy.nameConstraints);
  }
  PathState(const PathState&) = delete;
  PathState& operator=(const PathState&) = delete;
  bool ok() const { return ok_; }

 private:
  T_VERIFY_CONTEXT* vctx_;
  T_POLICY_SET saved_{0, 0, nullptr};
  bool ok_;
};

int kind_of(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& c) {
  int isCa = 0;
  TI_IsCaCert(vctx, &c, &isCa);
  return isCa ? T_PATH_KIND_CA : T_PATH_KIND_END;
}

bool has_basic_constraints(const asn1::Certificate& c) {
  const auto& exts = c.tbsCertificate.extensions;
  return exts && asn1::find_extension(*exts, asn1::Oid(asn1::oids::kBasicConstraints)) != nullptr;
}

// Chain building as the public-CA flag asks.
int complete_chain(T_CONTEXT* ctx, T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain) {
  T_CERT_CHAIN_NODE* head = chain;
  if (vctx->publicCaFlag != 0) {
    vctx->chainComplete = 1;
    return T_BuildCertChain(ctx, nullptr, vctx->pathValidationOp, vctx->crlCheckOp, 1, &head);
  }
  const int rc = T_BuildCertChain(ctx, nullptr, vctx->pathValidationOp, vctx->crlCheckOp, 0, &head);
  vctx->chainComplete = 1;
  return rc;
}

// A step's result that asks to validate the path again: an issuer found
// again in the directory took its node.
constexpr int kAgain = 1;

// The walk of one validation: the chain decoded, the trust anchor placed.
// 0, or the code that ends the validation.
int load_walk(T_CONTEXT* ctx, T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, T_PATH_WALK* walk) {
  const bool pathOn = vctx->pathValidationOp != 0;
  if (pathOn || vctx->publicCaFlag != 0)
    if (const int rc = TI_DecodeTrustedRoot(vctx, &walk->root); rc != 0) return rc;
  walk->n = TI_GetChainLength(vctx, chain);
  if (const int rc = TI_DecodeChain(ctx, chain, &walk->d); rc != 0) return rc;
  const asn1::Certificate& top = walk->d.certs[walk->n - 1];
  walk->anchorOnChain = walk->root && TI_IsTrustedTop(top, *walk->root);
  // The path must end at the trusted root: a self-signed certificate is
  // trusted only when it is that root.
  if (pathOn && !walk->anchorOnChain && (walk->n >= 2 || TI_IsSelfIssued(vctx, walk->d.certs[0])))
    return T_ERR_VAL_NOT_TRUSTED;
  if (!pathOn && vctx->publicCaFlag == 0) walk->root.reset();
  TI_PrepareWalk(walk);
  return 0;
}

// Puts what a step found again into the chain.
int keep_refetched(T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, int node,
                   const T_REFETCHED& found) {
  int rc = 0;
  if (found.issuer) rc = TI_UpdateChainNodeCert(vctx, nullptr, &*found.issuer, chain, node + 1);
  if (rc == 0 && found.crl) rc = TI_UpdateChainNodeCrl(vctx, nullptr, &*found.crl, chain, node);
  return rc == -1 ? 0 : rc;
}

// One pass over the path from the top down; kAgain when a node was
// replaced.
int walk_path(T_CONTEXT* ctx, T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, int usage) {
  T_PATH_WALK walk;
  int rc = load_walk(ctx, vctx, chain, &walk);
  if (rc != 0) return rc;
  const int n = walk.n;
  PathState state(vctx, n);
  if (!state.ok()) return T_ERR_MEMORY;
  const bool pathOn = vctx->pathValidationOp != 0;
  int top = n - 1;
  if (walk.anchorOnChain || (!pathOn && TI_IsSelfIssued(vctx, walk.d.certs[n - 1]))) {
    // The trusted root stands for itself: only its period is checked.
    vctx->chainComplete = 1;
    vctx->caCertWord = 1;
    const T_PATH_PLACE place{nullptr, true, n == 1};
    rc = TI_CheckPathCertAt(vctx, T_PATH_KIND_ANCHOR, usage, &walk.d.certs[n - 1],
                            &walk.d.certs[n - 1], 1, place);
    if (rc != 0 || n == 1) return rc;
    top = n - 2;
  } else if (pathOn && n == 1) {
    // A lone certificate: its issuer can only be the trusted root. When
    // chain building could not find its issuer, the root's own trust list
    // has to name it.
    if (vctx->chainComplete == 0 && (rc = TI_CheckCertByTrustList(vctx, chain->cert)) != 0)
      return rc;
    if (vctx->publicCaFlag == 0) return T_ERR_CERT_INPUT;
  }
  for (int node = top; node >= 0; --node) {
    const asn1::Certificate& c = walk.d.certs[node];
    const int kind = kind_of(vctx, c);
    // A certificate that issued another one on the path must be a CA: taken
    // as an end certificate it would pass without any CA check.
    if (node > 0 && kind != T_PATH_KIND_CA)
      return has_basic_constraints(c) ? T_ERR_VAL_NOT_CA : 50015;
    T_REFETCHED found;
    rc = TI_ValidateWalkStep(vctx, walk, node, kind, usage, n - node + 1,
                             node == top && !walk.anchorOnChain && vctx->publicCaFlag != 0, &found);
    if (rc != 0 && rc != kAgain) return rc;
    if (const int kept = keep_refetched(vctx, chain, node, found); kept != 0) return kept;
    if (rc == kAgain) return kAgain;
  }
  return 0;
}

int validate_path(T_CONTEXT* ctx, T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, int usage) {
  if (vctx->pathValidationOp != 0 || vctx->publicCaFlag != 0) {
    // Every validated path ends at the trusted root: it must be there.
    std::optional<asn1::Certificate> root;
    if (const int rc = TI_DecodeTrustedRoot(vctx, &root); rc != 0) return rc;
  }
  int rc = complete_chain(ctx, vctx, chain);
  if (rc != 0) return rc;
  // Each issuer found again replaces a node, which then has to validate
  // from the top like every other.
  const int n = TI_GetChainLength(vctx, chain);
  for (int pass = 0; pass <= n; ++pass)
    if ((rc = walk_path(ctx, vctx, chain, usage)) != kAgain) return rc;
  return T_ERR_VAL_CERT_SIGNATURE;
}

// Saves an option word and puts it back on every path.
class WordGuard {
 public:
  WordGuard(int* word, int value) : word_(word), saved_(*word) { *word = value; }
  ~WordGuard() { *word_ = saved_; }
  WordGuard(const WordGuard&) = delete;
  WordGuard& operator=(const WordGuard&) = delete;

 private:
  int* word_;
  int saved_;
};

}  // namespace

int T_ValidateCertPath(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, int usage) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  if (chain == nullptr || !has_data(chain->cert)) return TI_SetResult(ctx, T_ERR_VAL_NO_CHAIN);
  return TI_SetResult(ctx,
                      TI_Guarded([&] { return validate_path(ctx, ctx->verifyCtx, chain, usage); }));
}

int T_ValidateCert(T_CONTEXT* ctx, const CSSM_DATA* cert, int usage) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  int rc = T_MatchIssuerCa(ctx, cert);
  if (rc != 0) return rc;
  T_CERT_CHAIN_NODE* chain = nullptr;
  rc = T_BuildCertChain(ctx, cert, vctx->pathValidationOp, vctx->crlCheckOp, vctx->publicCaFlag,
                        &chain);
  if (rc == 0)
    rc = vctx->policyProcessing == 1 ? T_ValidateCertPathWithPolicy(ctx, chain, usage)
                                     : T_ValidateCertPath(ctx, chain, usage);
  T_FreeCertChainNodes(ctx, chain);
  return TI_SetResult(ctx, rc);
}

int T_ValidateCertPathByMethod(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain,
                               const CSSM_DATA* signerCert, const CSSM_DATA* signerKey, int usage) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx->validationMethod != 1) return T_ValidateCertPath(ctx, chain, usage);
  WordGuard crlOption(&vctx->crlCheckOp, 2);
  return TI_ValidateChainByOcsp(ctx, chain, signerCert, signerKey, usage);
}
