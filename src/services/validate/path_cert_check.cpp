/*
 * Runs the checks of one certificate on a path, in a fixed order that ends at the first failure.
 * TI_CheckPathCert builds the revocation sources and place for a single certificate and issuer,
 * then joins TI_CheckPathCertAt, which has run_steps do the work. The limits, policies and name
 * constraints in vctx->policy carry over between calls, so certificates must come from the top of
 * the path down. Each is tested against what those above it left there before check_ca adds its
 * own constraints.
 */
#include "services/validate/path_cert_check.h"

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "services/validate/cert_checks.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/name_constraints.h"
#include "services/validate/path_engine.h"
#include "services/validate/policy_checks.h"
#include "services/validate/review_log_internal.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

// A maxPathLength at or above this means no limit and is not counted down.
inline constexpr int kNoPathLimit = 1000;

const asn1::Extension* find(const asn1::Certificate* cert, const asn1::OidLiteral& id) {
  const auto& exts = cert->tbsCertificate.extensions;
  return exts ? asn1::find_extension(*exts, asn1::Oid(id)) : nullptr;
}

bool path_on(const T_VERIFY_CONTEXT* vctx) { return vctx->pathValidationOp != 0; }

// Steps 6 to 8: explicit policy, mappings, certificate policies. A policy
// is required only where the caller's initial set or a CA's
// policyConstraints asks for one.
int check_policies(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert, int index) {
  T_CONTEXT* ctx = vctx->owner;
  const asn1::Extension* policies = find(cert, asn1::oids::kCertificatePolicies);
  // A counter of 2 demands an acceptable policy from index 2 on, not at index 0 or 1. Policies
  // that cannot be read count as none.
  if (vctx->policy.explicitPolicyCounter <= index && kind != T_PATH_KIND_ANCHOR) {
    T_POLICY_SET set{0, 0, nullptr};
    const bool decoded = policies != nullptr && T_GetCertPolicies(vctx, policies, &set) == 0;
    const bool meets = decoded && TI_MeetsInitialPolicies(vctx, &set);
    // Both answers are taken before the set is cleared, so it is released on the error returns
    // too.
    TI_PolicySetClear(ctx, &set);
    if (!decoded) return T_ERR_VAL_NO_POLICIES;
    if (!meets) return T_ERR_VAL_INITIAL_POLICY;
  }
  const asn1::Extension* mappings = find(cert, asn1::oids::kPolicyMappings);
  // The bound works the other way here: with a counter of 2, mappings are processed at index 0 and
  // 1 and ignored from 2 on.
  if (index < vctx->policy.policyMappingCounter && mappings != nullptr &&
      TI_ProcessPolicyMappings(vctx, mappings) != 0)
    return T_ERR_NO_CONTEXT;
  if (policies == nullptr) {
    // Without certificatePolicies, the end certificate fails if the caller's initial set is not
    // anyPolicy; a CA certificate passes this step.
    const bool asked = vctx->initialPolicies.anyPolicy == 0;
    return kind == T_PATH_KIND_END && asked ? T_ERR_VAL_NO_POLICIES : 0;
  }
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

// Steps 9 to 13 for CA certificates. A self-issued certificate (a new key
// of the same CA) does not count towards the path length.
int check_ca(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int index, bool selfIssued) {
  int& maxPath = vctx->policy.maxPathLength;
  // Counts this certificate against the limit left by those above, before its own basicConstraints
  // is read. With maxPathLength 1, the first CA that is not self-issued lowers it to 0 and passes;
  // the next takes it to -1 and fails.
  if (!selfIssued && maxPath < kNoPathLimit && --maxPath < 0) return T_ERR_VAL_PATH_LENGTH;
  if (const asn1::Extension* bc = find(cert, asn1::oids::kBasicConstraints)) {
    const int rc = TI_ProcessBasicConstraints(vctx, bc);
    if (rc != 0) return rc;
  }
  if (const asn1::Extension* nc = find(cert, asn1::oids::kNameConstraints))
    if (TI_ProcessNameConstraints(vctx, nc) != 0) return T_ERR_VAL_NAME_CONSTRAINTS;
  if (const asn1::Extension* pc = find(cert, asn1::oids::kPolicyConstraints))
    if (TI_ProcessPolicyConstraints(vctx, pc, index) != 0) return T_ERR_NO_CONTEXT;
  return TI_CheckCaKeyUsage(vctx, *cert);
}

// Step 14: extKeyUsage against keyUsage when both are critical.
int check_eku(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert) {
  const asn1::Extension* eku = find(cert, asn1::oids::kExtKeyUsage);
  const asn1::Extension* ku = find(cert, asn1::oids::kKeyUsage);
  // If either extension is absent or not critical, there is nothing to compare.
  if (eku == nullptr || ku == nullptr || !eku->is_critical() || !ku->is_critical()) return 0;
  return TI_CheckEkuKeyUsage(vctx, eku, ku) == 1 ? 0 : T_ERR_VAL_EKU_KEY_USAGE;
}

int run_steps(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
              const asn1::Certificate* issuer, int index, const T_PATH_PLACE& place) {
  // A missing issuer is accepted with path validation off, because the name chaining that reads it
  // is skipped then.
  if (cert == nullptr || (path_on(vctx) && issuer == nullptr)) return T_ERR_VAL_CERT_SIGNATURE;
  if (T_CheckCertValidity(vctx, &cert->tbsCertificate) != 0) return T_ERR_VAL_NOT_VALID_NOW;
  // The trusted root is trusted as configured: its own extensions bind
  // nothing below it.
  if (kind == T_PATH_KIND_ANCHOR) return 0;
  // No sources means no revocation check at this place; a source without CRLs still goes to
  // TI_PathRevocation.
  int rc = place.sources != nullptr ? TI_PathRevocation(vctx, kind, *cert, *place.sources) : 0;
  if (rc == 0 && path_on(vctx)) rc = TI_CheckPathNameChain(vctx, *cert, *issuer);
  if (rc == 0) rc = TI_CheckPathExtensions(*cert);
  // A self-issued CA certificate inside the path is a key of the CA above:
  // its names were checked when that CA's were.
  if (rc == 0 && (!place.selfIssued || place.last) && TI_CheckNameConstraints(vctx, cert) != 0)
    rc = T_ERR_VAL_NAMES;
  if (rc == 0) rc = check_policies(vctx, kind, cert, index);
  if (rc != 0) return rc;
  // A CA certificate at the end of the path signs nothing on it: its own
  // constraints bind nothing.
  if (kind == T_PATH_KIND_END)
    rc = check_user_usage(vctx, usage, cert);
  else if (!place.last)
    rc = check_ca(vctx, cert, index, place.selfIssued);
  // The extended key usage is compared last, for end and CA certificates alike, and does not
  // replace an earlier error.
  return rc == 0 ? check_eku(vctx, cert) : rc;
}

}  // namespace

// Without a context there is nowhere to record a result, so that error is returned directly.
int TI_CheckPathCertAt(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                       const asn1::Certificate* issuer, int index, const T_PATH_PLACE& place) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  return TI_SetResult(vctx->owner, run_steps(vctx, kind, usage, cert, issuer, index, place));
}

int TI_CheckPathCert(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                     const asn1::Certificate* issuer, int index, const asn1::CertificateList* crl) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_REVOCATION_SOURCES sources;
  if (crl != nullptr) sources.crls.push_back(crl);
  // The issuer is handed over as already trusted, so the caller must have validated it; no
  // inherited DSA parameters are passed for its key.
  if (issuer != nullptr) sources.trusted.push_back({issuer, nullptr});
  sources.verifySignatures = path_on(vctx);
  const bool selfIssued = cert != nullptr && TI_IsSelfIssued(vctx, *cert);
  // The place points at the local sources, which live until the call below returns. The end
  // certificate is also taken as the last on the path, so its names are checked even when it is
  // self-issued.
  const T_PATH_PLACE place{&sources, selfIssued, kind == T_PATH_KIND_END};
  return TI_CheckPathCertAt(vctx, kind, usage, cert, issuer, index, place);
}
