#include "services/validate/path_cert_check.h"

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "services/validate/cert_checks.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/cert_signature.h"
#include "services/validate/extension_value.h"
#include "services/validate/policy_checks.h"
#include "services/validate/review_log_internal.h"
#include "services/validate/revocation.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

inline constexpr int kNoPathLimit = 1000;

const asn1::Extension* find(const asn1::Certificate* cert, const asn1::OidLiteral& id) {
  const auto& exts = cert->tbsCertificate.extensions;
  return exts ? asn1::find_extension(*exts, asn1::Oid(id)) : nullptr;
}

bool path_on(const T_VERIFY_CONTEXT* vctx) { return vctx->pathValidationOp != 0; }

// Step 3: revocation by the CRL. The CRL's signature is checked first: a
// CRL that does not verify proves neither revocation nor its absence.
int check_revocation(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert,
                     const asn1::Certificate* issuer, const asn1::CertificateList* crl,
                     bool crlChecked) {
  const bool all = vctx->crlCheckOp == 0;
  const bool endOnly = vctx->crlCheckOp == 1 && kind == T_PATH_KIND_END;
  if (!all && !endOnly) return 0;
  if (crl == nullptr) return endOnly && path_on(vctx) ? T_ERR_VAL_CRL_SIGNATURE : 0;
  if (!crlChecked && issuer != nullptr && TI_VerifyCrlSignature(vctx, crl, issuer) != 1)
    return T_ERR_VAL_CRL_SIGNATURE;
  return TI_CheckRevocation(vctx, crl, cert) != 0 ? vctx->owner->lastError : 0;
}

int check_name_chain(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert,
                     const asn1::Certificate* issuer) {
  if (!path_on(vctx) || kind == T_PATH_KIND_ANCHOR) return 0;
  T_CONTEXT* ctx = vctx->owner;
  TK_REVIEW(ctx, tk::review::kNameChainCheck);
  if (TI_CheckIssuerKeyId(vctx, cert, issuer) != 1) {
    TK_REVIEW(ctx, tk::review::kCheckFailed);
    return T_ERR_VAL_NAME_CHAIN;
  }
  TK_REVIEW(ctx, tk::review::kCheckPassed);
  return 0;
}

// Steps 6 to 8: explicit policy, mappings, certificate policies.
int check_policies(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert, int index) {
  T_CONTEXT* ctx = vctx->owner;
  const asn1::Extension* policies = find(cert, asn1::oids::kCertificatePolicies);
  if (vctx->policy.explicitPolicyCounter <= index && kind != T_PATH_KIND_ANCHOR) {
    T_POLICY_SET set{0, 0, nullptr};
    const bool decoded = policies != nullptr && T_GetCertPolicies(vctx, policies, &set) == 0;
    const bool meets = decoded && TI_MeetsInitialPolicies(vctx, &set);
    TI_PolicySetClear(ctx, &set);
    if (!decoded) return T_ERR_VAL_NO_POLICIES;
    if (!meets) return T_ERR_VAL_INITIAL_POLICY;
  }
  const asn1::Extension* mappings = find(cert, asn1::oids::kPolicyMappings);
  if (index < vctx->policy.policyMappingCounter && mappings != nullptr &&
      TI_ProcessPolicyMappings(vctx, mappings) != 0)
    return T_ERR_NO_CONTEXT;
  if (policies == nullptr) return kind == T_PATH_KIND_END ? T_ERR_VAL_NO_POLICIES : 0;
  return TI_ProcessCertPolicies(vctx, policies);
}

int check_user_usage(T_VERIFY_CONTEXT* vctx, int usage, const asn1::Certificate* cert) {
  if (vctx->keyUsageCheckOff != 0) return 0;
  T_CONTEXT* ctx = vctx->owner;
  TK_REVIEW(ctx, tk::review::kUserUsageCheck);
  if (T_CheckUserKeyUsage(vctx, cert, usage) != 0) {
    TK_REVIEW(ctx, tk::review::kCheckFailed);
    return T_ERR_VAL_KEY_USAGE;
  }
  TK_REVIEW(ctx, tk::review::kCheckPassed);
  return 0;
}

// Steps 9 to 13 for the anchor and CA certificates.
int check_ca(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int index) {
  T_CONTEXT* ctx = vctx->owner;
  int& maxPath = vctx->policy.maxPathLength;
  if (maxPath < kNoPathLimit && --maxPath < 0) return T_ERR_VAL_PATH_LENGTH;
  if (const asn1::Extension* bc = find(cert, asn1::oids::kBasicConstraints)) {
    const int rc = TI_ProcessBasicConstraints(vctx, bc);
    if (rc != 0) return rc;
  }
  if (const asn1::Extension* nc = find(cert, asn1::oids::kNameConstraints))
    if (TI_ProcessNameConstraints(vctx, nc) != 0) return T_ERR_VAL_NAME_CONSTRAINTS;
  if (const asn1::Extension* pc = find(cert, asn1::oids::kPolicyConstraints))
    if (TI_ProcessPolicyConstraints(vctx, pc, index) != 0) return T_ERR_NO_CONTEXT;
  const asn1::Extension* ku = find(cert, asn1::oids::kKeyUsage);
  if (ku != nullptr && ku->is_critical()) {
    TK_REVIEW(ctx, tk::review::kIssuerUsageCheck);
    asn1::KeyUsage bits;
    const bool signs = tk::decode_extension(ctx, &*cert->tbsCertificate.extensions,
                                            asn1::oids::kKeyUsage, asn1::pdu::kKeyUsage, &bits) &&
                       (bits.bit(T_KU_KEY_CERT_SIGN) || bits.bit(T_KU_CRL_SIGN));
    if (!signs) {
      TK_REVIEW(ctx, tk::review::kCheckFailed);
      return T_ERR_VAL_KEY_USAGE;
    }
    TK_REVIEW(ctx, tk::review::kCheckPassed);
  }
  return 0;
}

// Step 14: extKeyUsage against keyUsage when both are critical.
int check_eku(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert) {
  const asn1::Extension* eku = find(cert, asn1::oids::kExtKeyUsage);
  const asn1::Extension* ku = find(cert, asn1::oids::kKeyUsage);
  if (eku == nullptr || ku == nullptr || !eku->is_critical() || !ku->is_critical()) return 0;
  return TI_CheckEkuKeyUsage(vctx, eku, ku) == 1 ? 0 : T_ERR_VAL_EKU_KEY_USAGE;
}

int run_steps(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
              const asn1::Certificate* issuer, int index, const asn1::CertificateList* crl,
              bool crlChecked) {
  if (cert == nullptr || (path_on(vctx) && issuer == nullptr)) return T_ERR_VAL_CERT_SIGNATURE;
  if (T_CheckCertValidity(vctx, &cert->tbsCertificate) != 0) return T_ERR_VAL_NOT_VALID_NOW;
  int rc = check_revocation(vctx, kind, cert, issuer, crl, crlChecked);
  if (rc == 0) rc = check_name_chain(vctx, kind, cert, issuer);
  if (rc == 0 && TI_CheckNameConstraints(vctx, cert) != 0) rc = T_ERR_VAL_NAMES;
  if (rc == 0) rc = check_policies(vctx, kind, cert, index);
  if (rc != 0) return rc;
  if (kind == T_PATH_KIND_END) {
    rc = check_user_usage(vctx, usage, cert);
  } else {
    rc = check_ca(vctx, cert, index);
  }
  if (rc == 0) rc = check_eku(vctx, cert);
  if (rc != 0 || kind != T_PATH_KIND_END || !path_on(vctx)) return rc;
  const asn1::Extension* own = find(cert, asn1::oids::kNameConstraints);
  return own != nullptr && own->is_critical() ? TI_CheckOwnNameConstraints(vctx, cert, own) : 0;
}

}  // namespace

int TI_CheckPathCert(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                     const asn1::Certificate* issuer, int index, const asn1::CertificateList* crl) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  return TI_SetResult(vctx->owner, run_steps(vctx, kind, usage, cert, issuer, index, crl, false));
}

int TI_CheckPathCertWithCheckedCrl(T_VERIFY_CONTEXT* vctx, int kind, int usage,
                                   const asn1::Certificate* cert, const asn1::Certificate* issuer,
                                   int index, const asn1::CertificateList* crl) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  return TI_SetResult(vctx->owner, run_steps(vctx, kind, usage, cert, issuer, index, crl, true));
}
