/*
 * Prepares and runs the parts of a certificate validation around the library's own checks. The
 * issuer tests tell a caller whether policy path validation applies; the configured options then
 * go into the verification context and, as a plan, back to the caller, who builds the chain with
 * it. AxValidateChain reads the policy flag from the same context, so that flag must be set first.
 * For signed OCSP requests, the record's password is obtained before its key is loaded.
 */
#include "control/verify/verify_steps.h"

#include <cstring>
#include <string>

#include "control/select/dialog_seam.h"
#include "env/alloc.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/strings.h"
#include "plat/secure.h"
#include "services/validate/validate_front.h"
#include "storage/config/verify_context.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_vid.h"

AxChain::~AxChain() { T_FreeCertChainNodes(ctx, head); }

bool AxAkiNamesIssuerCert(const T_CERT_TEXT_INFO& info) {
  return info.authorityCertIssuer[0] != '\0' && info.authorityCertSerial[0] != '\0';
}

// An issuer without an organisational unit is no error: the result is 0 with *accredited false.
// The whole unit must match after upper-casing, so "AccreditedCA" counts and "AccreditedCA2" does
// not.
int AxIssuerIsAccredited(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info, bool* accredited) {
  *accredited = false;
  char* ou = nullptr;
  const int rc = T_GetOUFromDN(ctx, info.issuer, &ou);
  if (rc != 0) return rc;
  if (ou != nullptr) {
    T_ToUpperAscii(ctx, ou);
    *accredited = std::strcmp(ou, "ACCREDITEDCA") == 0;
  }
  T_Free(ctx, ou);
  return 0;
}

// With OCSP as the method the chain gets AX_CRL_NONE even when CRLs are kept. With CRL checking, a
// nonzero save option and a check option of 1, the result is 1.
int AxChainCrlOption(const T_CONFIG_COMMON& config) {
  if (config.CV_CRL_SAVEOP == 0 || config.CV_VALIDATIONMETHOD == AX_METHOD_OCSP) return AX_CRL_NONE;
  return config.CV_CRL_CHECKOP;
}

// The save option is tested before the method, so a save option of 0 gives 0 here even under OCSP,
// where AxChainCrlOption gives 2.
int AxViewerChainCrlOption(const T_CONFIG_COMMON& config) {
  if (config.CV_CRL_SAVEOP == 0) return 0;
  if (config.CV_VALIDATIONMETHOD == AX_METHOD_OCSP) return AX_CRL_NONE;
  return config.CV_CRL_CHECKOP;
}

// Without a configuration record this still returns 0, and the plan keeps its defaults: CRL
// method, path option 0, configured false. A caller that needs real settings must look at
// plan->configured.
int AxApplyConfiguredOptions(T_CONTEXT* ctx, const AxOptionRequest& request,
                             AxValidationPlan* plan) {
  *plan = AxValidationPlan{};
  T_CONFIG_COMMON* config = T_GetConfigInfo(ctx);
  if (config == nullptr) return 0;
  const int rc = T_SetInitialPolicies(ctx, config->CV_POLICIES, config->CV_ANYPOLICY);
  if (rc != 0 && request.policiesMustSet) return rc;
  if (request.initialInputs && ctx->verifyCtx != nullptr) {
    T_POLICY_STATE& p = ctx->verifyCtx->policy;
    p.initialPolicyMappingInhibit = config->INITIAL_POLICY_MAPPING_INHIBIT;
    p.initialExplicitPolicy = config->INITIAL_EXPLICIT_POLICY;
    p.initialAnyPolicyInhibit = config->INITIAL_ANY_POLICY_INHIBIT;
  }
  T_SetValidationOptions(ctx, config->CV_PATHVALIDATIONOP, request.keyUsageOff,
                         config->CV_VALIDATIONMETHOD, config->CV_CRL_CHECKOP);
  plan->configured = true;
  plan->method = config->CV_VALIDATIONMETHOD;
  plan->pathOption = config->CV_PATHVALIDATIONOP;
  plan->chainCrl =
      request.viewerChainCrl ? AxViewerChainCrlOption(*config) : AxChainCrlOption(*config);
  plan->crlSave = config->CV_CRL_SAVEOP;
  return 0;
}

// A missing verification context means basic validation, as does any flag value other than 1.
int AxValidateChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, int usage) {
  const bool policy = ctx->verifyCtx != nullptr && ctx->verifyCtx->policyProcessing == 1;
  return policy ? T_ValidateCertPathWithPolicy(ctx, chain, usage)
                : T_ValidateCertPath(ctx, chain, usage);
}

// The old sign word is kept for the destructor, which looks the verification context up again
// through ctx; the context must therefore outlive the scope. A word of 1 becomes 0 with 'F' here
// and returns to 1 with 'T' at the end.
AxUnsignedOcspScope::AxUnsignedOcspScope(T_CONTEXT* ctx) : ctx_(ctx) {
  if (ctx_ == nullptr || ctx_->verifyCtx == nullptr) return;
  T_OCSP_CONFIG& ocsp = ctx_->verifyCtx->ocsp;
  kept_ = ocsp.signWord;
  ocsp.signWord = 0;
  ocsp.signBool = 'F';
}

AxUnsignedOcspScope::~AxUnsignedOcspScope() {
  if (ctx_ == nullptr || ctx_->verifyCtx == nullptr || kept_ <= 0) return;
  T_OCSP_CONFIG& ocsp = ctx_->verifyCtx->ocsp;
  ocsp.signWord = kept_;
  ocsp.signBool = 'T';
}

bool AxOcspRequestsSigned(T_CONTEXT* ctx) {
  return ctx->verifyCtx != nullptr && ctx->verifyCtx->ocsp.signWord == 1;
}

int AxEnsureRecordPassword(T_MEDIA_INFO* rec) {
  if (rec->password[0] != '\0') return 0;
  AxPasswordRun prompt;
  prompt.mode = AX_PW_CERT;
  const int end = AxCurrentDialogs().password(prompt);
  if (end == AX_END_CANCEL) return -1;
  if (end == AX_END_OK) {
    // The copy brings no terminator along and leaves the last byte untouched; it relies on the
    // wipe having zeroed the field.
    plat::secure_wipe(rec->password, sizeof rec->password);
    std::memcpy(rec->password, prompt.text, strnlen(prompt.text, sizeof rec->password - 1));
  }
  return 0;
}

int AxLoadSigningKey(T_CONTEXT* ctx, const T_MEDIA_INFO& rec, int storeClass, OwnedData& key) {
  T_MEDIA_INFO scratch = rec;
  // Emptied so that the release below acts only on what this load puts there, not on a value
  // copied from rec.
  scratch.vidRandom = {};
  const int rc = T_LoadPrivateKey(ctx, &scratch, T_ITEM_SIGN_KEY, storeClass, &key.data);
  TI_ReleaseMediaVidRandom(ctx, &scratch);
  // The copy holds the password, so it is wiped on failure too. This comes after the release,
  // which still needs the fields.
  plat::secure_wipe(&scratch, sizeof scratch);
  return rc;
}
