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
    p.explicitPolicyCounter = n + 1;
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

// Puts what a step found again into the chain.
int update_nodes(T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, int issuerNode, int certNode,
                 const std::optional<asn1::Certificate>& issuer,
                 const std::optional<asn1::CertificateList>& crl) {
  int rc = 0;
  if (issuer && issuerNode >= 0)
    rc = TI_UpdateChainNodeCert(vctx, nullptr, &*issuer, chain, issuerNode);
  if (rc == 0 && crl) rc = TI_UpdateChainNodeCrl(vctx, nullptr, &*crl, chain, certNode);
  return rc == -1 ? 0 : rc;
}

int validate_path(T_CONTEXT* ctx, T_VERIFY_CONTEXT* vctx, T_CERT_CHAIN_NODE* chain, int usage) {
  const bool pathOn = vctx->pathValidationOp != 0;
  std::optional<asn1::Certificate> root;
  if (pathOn || vctx->publicCaFlag != 0) {
    // Every validated path ends at the trusted root: it must be there.
    const int rc = TI_DecodeTrustedRoot(vctx, &root);
    if (rc != 0) return rc;
  }
  int rc = complete_chain(ctx, vctx, chain);
  if (rc != 0) return rc;
  const int n = TI_GetChainLength(vctx, chain);
  T_DECODED_CHAIN d;
  rc = TI_DecodeChain(ctx, chain, &d);
  if (rc != 0) return rc;
  PathState state(vctx, n);
  if (!state.ok()) return T_ERR_MEMORY;

  const asn1::Certificate& first = d.certs[0];
  const bool selfIssued = TI_IsSelfIssued(vctx, first);
  if (pathOn) {
    // The top of the path (or the issuer of a lone certificate) is the trusted root.
    const asn1::Certificate& top = d.certs[n - 1];
    const bool topIsRoot = TI_IsTrustedTop(top, *root);
    if ((n >= 2 || selfIssued) && !topIsRoot) return T_ERR_VAL_NOT_TRUSTED;
  }
  std::optional<asn1::Certificate> newIssuer;
  std::optional<asn1::CertificateList> newCrl;
  if (n >= 2 && pathOn) {
    vctx->chainComplete = 1;
    const asn1::Certificate& top = d.certs[n - 1];
    const asn1::Certificate* issuer = vctx->publicCaFlag != 0 ? &*root : &top;
    vctx->caCertWord = 1;
    rc = TI_ValidatePathStep(vctx, T_PATH_KIND_ANCHOR, usage, &top, issuer, 1,
                             TI_CrlOf(d.crls[n - 1]), true, vctx->publicCaFlag != 0, nullptr,
                             nullptr);
    if (rc != 0) return rc;
  }
  for (int i = n - 1; i >= 2; --i) {
    const asn1::Certificate& c = d.certs[i - 1];
    const int kind = kind_of(vctx, c);
    // A certificate that issued another one on the path must be a CA: taken
    // as an end certificate it would pass without any CA check.
    if (kind != T_PATH_KIND_CA) return has_basic_constraints(c) ? T_ERR_VAL_NOT_CA : 50015;
    newIssuer.reset();
    newCrl.reset();
    rc = TI_ValidatePathStep(vctx, kind, usage, &c, &d.certs[i], n - i + 1, TI_CrlOf(d.crls[i - 1]),
                             kind == T_PATH_KIND_CA, false, &newIssuer, &newCrl);
    if (rc == 0) rc = update_nodes(vctx, chain, i, i - 1, newIssuer, newCrl);
    if (rc != 0) return rc;
  }
  int kind = kind_of(vctx, first);
  const asn1::Certificate* issuer = nullptr;
  if (selfIssued) {
    kind = T_PATH_KIND_ANCHOR;
    issuer = &first;
  } else if (n >= 2) {
    issuer = &d.certs[1];
  } else if (pathOn) {
    // A lone certificate: its issuer can only be the trusted root. When
    // chain building could not find its issuer, the root's own trust list
    // has to name it.
    if (vctx->chainComplete == 0) {
      rc = TI_CheckCertByTrustList(vctx, chain->cert);
      if (rc != 0) return rc;
    }
    issuer = vctx->publicCaFlag != 0 ? &*root : nullptr;
    if (issuer == nullptr) return T_ERR_CERT_INPUT;
  }
  newIssuer.reset();
  newCrl.reset();
  rc = TI_ValidatePathStep(vctx, kind, usage, &first, issuer, n + 1, TI_CrlOf(d.crls[0]),
                           kind == T_PATH_KIND_CA, false, &newIssuer, &newCrl);
  if (rc == 0) rc = update_nodes(vctx, chain, selfIssued ? -1 : 1, 0, newIssuer, newCrl);
  return rc;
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
