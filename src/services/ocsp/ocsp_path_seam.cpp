/*
 * Gives the OCSP client its three calls into path validation through one table, g_calls, which
 * starts with the functions here and can be swapped as a whole. The functions work on the caller's
 * verification context, so the two that validate open an OptionScope first; it sets the options
 * they need and restores the old ones on every return. The issuer lookup only builds a chain and
 * copies node 1 out of it.
 */
#include "services/ocsp/ocsp_path_seam.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/x509/cert_fields.h"
#include "services/validate/chain_build.h"
#include "services/validate/validate_front.h"
#include "storage/config/verify_context.h"

namespace {

// The options of the verification context a check sets for itself, put
// back afterwards, the initial policy set included: a later validation
// must not run with what the OCSP route needed.
class OptionScope {
 public:
  OptionScope(T_CONTEXT* ctx, int crlCheck, int keyUsageOff)
      : ctx_(ctx), v_(ctx->verifyCtx), saved_(*ctx->verifyCtx) {
    v_->pathValidationOp = 1;
    v_->crlCheckOp = crlCheck;
    v_->keyUsageCheckOff = keyUsageOff;
    // The old policy list is not lost here: saved_ was copied before this body ran and still holds
    // its pointer.
    v_->initialPolicies = T_POLICY_SET{1, 0, nullptr};
  }
  ~OptionScope() {
    // Frees the list in place when the check ends; the saved list goes back untouched on the next
    // line.
    T_FreeOidList(ctx_, v_->initialPolicies.list);
    v_->initialPolicies = saved_.initialPolicies;
    v_->pathValidationOp = saved_.pathValidationOp;
    v_->crlCheckOp = saved_.crlCheckOp;
    v_->keyUsageCheckOff = saved_.keyUsageCheckOff;
    // The constructor leaves this flag alone, but validate_locally sets it after opening the
    // scope, so it is restored here too.
    v_->publicCaFlag = saved_.publicCaFlag;
  }
  // A copy would free the policy list and restore the options a second time.
  OptionScope(const OptionScope&) = delete;
  OptionScope& operator=(const OptionScope&) = delete;

 private:
  T_CONTEXT* ctx_;
  T_VERIFY_CONTEXT* v_;
  T_VERIFY_CONTEXT saved_;
};

bool usable(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  return ctx != nullptr && ctx->verifyCtx != nullptr && cert != nullptr && cert->Data != nullptr;
}

// The chain to the trusted root, signatures and validity only.
int check_chain(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (!usable(ctx, cert)) return T_ERR_CERT_INPUT;
  const OptionScope scope(ctx, 2, 1);
  T_CERT_CHAIN_NODE* chain = nullptr;
  int rc = T_BuildCertChain(ctx, cert, 1, 2, 0, &chain);
  if (rc == T_OK) rc = T_ValidateCertPath(ctx, chain, T_USAGE_SIGNING);
  T_FreeCertChainNodes(ctx, chain);
  return rc;
}

// Full validation with CRLs, any policy, as a public CA's certificate.
int validate_locally(T_CONTEXT* ctx, const CSSM_DATA* cert, int usage) {
  if (!usable(ctx, cert)) return T_ERR_CERT_INPUT;
  // Passing the current keyUsageCheckOff back in leaves that option as the settings have it.
  const OptionScope scope(ctx, 0, ctx->verifyCtx->keyUsageCheckOff);
  ctx->verifyCtx->publicCaFlag = 1;
  return T_ValidateCert(ctx, cert, usage);
}

// Node 1 of the certificate's chain.
int find_issuer(T_CONTEXT* ctx, const CSSM_DATA* cert, CSSM_DATA* issuer, char** name) {
  if (!usable(ctx, cert) || issuer == nullptr || name == nullptr) return T_ERR_CERT_INPUT;
  T_CERT_CHAIN_NODE* chain = nullptr;
  int rc = T_BuildCertChain(ctx, cert, 1, 2, 0, &chain);
  // The first node is the certificate itself, so its issuer is the next one; a chain of one node
  // ends in 50065.
  const T_CERT_CHAIN_NODE* node = chain != nullptr ? chain->next : nullptr;
  if (rc == T_OK && (node == nullptr || node->cert == nullptr || node->cert->Data == nullptr))
    rc = 50065;
  if (rc == T_OK) {
    const uint32_t n = node->cert->Length;
    issuer->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, n));
    const std::size_t name_length = node->certName != nullptr ? std::strlen(node->certName) : 0;
    *name = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(name_length + 1)));
    // Both results are cleared together, so the caller never holds one without the other.
    if (issuer->Data == nullptr || *name == nullptr) {
      T_Free(ctx, issuer->Data);
      T_Free(ctx, *name);
      *issuer = CSSM_DATA{};
      *name = nullptr;
      rc = T_ERR_MEMORY;
    } else {
      std::memcpy(issuer->Data, node->cert->Data, n);
      issuer->Length = n;
      if (name_length != 0) std::memcpy(*name, node->certName, name_length);
    }
  }
  T_FreeCertChainNodes(ctx, chain);
  return rc;
}

constexpr T_OCSP_PATH_CALLS kDefaults{check_chain, validate_locally, find_issuer};
T_OCSP_PATH_CALLS g_calls = kDefaults;

}  // namespace

void TI_SetOcspPathCalls(const T_OCSP_PATH_CALLS* calls) {
  // The table is copied, so the caller's struct need not outlive the call.
  g_calls = calls != nullptr ? *calls : kDefaults;
}

const T_OCSP_PATH_CALLS& TI_OcspPathCalls() { return g_calls; }
