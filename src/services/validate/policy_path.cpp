/*
 * Checks one certificate of a path at a time and carries the result forward in the verification
 * context. A certificate first goes through TI_PolicyStepAt, which verifies it and grows the
 * policy tree; then TI_PreparePolicyNext applies its constraints for the certificates below, or
 * TI_PolicyWrapUp closes the path. The three share vctx->policy: the tree, its level, the counters
 * and the remaining path length. They must therefore run from the top of the path down, after that
 * state has been initialised, and stop at the first error.
 */
#include "services/validate/policy_path.h"

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/x509/cert_fields.h"
#include "services/validate/cert_checks.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/cert_signature.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/extension_value.h"
#include "services/validate/name_constraints.h"
#include "services/validate/path_cert_check.h"
#include "services/validate/path_engine.h"
#include "services/validate/policy_checks.h"
#include "services/validate/policy_tree.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

// Used twice: as the largest inhibitAnyPolicy value accepted, and as the mark from which
// maxPathLength is no longer counted down.
constexpr int kNoPathLimit = 1000;
constexpr int kNoBasicConstraints = 50015;
constexpr int kEndWithoutKeyUsage = 50108;
constexpr int kCaWithoutKeyUsage = 50109;

// Null both when the certificate has no extension list and when the list lacks this one. A
// non-null result thus proves that the optional list is set, which map_policies and small_integer
// rely on when they dereference it.
const asn1::Extension* find(const asn1::Certificate* cert, const asn1::OidLiteral& id) {
  const auto& exts = cert->tbsCertificate.extensions;
  return exts ? asn1::find_extension(*exts, asn1::Oid(id)) : nullptr;
}

// The keyUsage bits; false when the extension is absent or undecodable.
bool key_usage(T_CONTEXT* ctx, const asn1::Certificate* cert, asn1::KeyUsage* bits) {
  return tk::decode_extension(
      ctx, cert->tbsCertificate.extensions ? &*cert->tbsCertificate.extensions : nullptr,
      asn1::oids::kKeyUsage, asn1::pdu::kKeyUsage, bits);
}

bool path_on(const T_VERIFY_CONTEXT* vctx) { return vctx->pathValidationOp != 0; }

// The end certificate's key usage, when the check is on: present, and when
// critical fit for the usage: key encipherment to encrypt, both
// digitalSignature and nonRepudiation otherwise.
int check_end_usage(T_VERIFY_CONTEXT* vctx, int usage, const asn1::Certificate* cert) {
  if (vctx->keyUsageCheckOff != 0) return 0;
  const asn1::Extension* ku = find(cert, asn1::oids::kKeyUsage);
  if (ku == nullptr) return kEndWithoutKeyUsage;
  if (!ku->is_critical()) return 0;
  asn1::KeyUsage bits;
  if (!key_usage(vctx->owner, cert, &bits)) return T_ERR_VAL_KEY_USAGE;
  const bool fit = usage == 1 ? bits.bit(T_KU_KEY_ENCIPHERMENT)
                              : bits.bit(T_KU_DIGITAL_SIGNATURE) && bits.bit(T_KU_NON_REPUDIATION);
  return fit ? 0 : T_ERR_VAL_KEY_USAGE;
}

// The next level of the valid-policy tree from certificatePolicies.
int process_policies(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert,
                     const T_PATH_PLACE& place) {
  T_POLICY_STATE& p = vctx->policy;
  const asn1::Extension* ext = find(cert, asn1::oids::kCertificatePolicies);
  if (ext == nullptr) {
    // A certificate without policies ends policy validity for the rest of the path:
    // TI_GrowPolicyTree does not revive an empty tree. That is an error just when an explicit
    // policy is required, as tested below.
    if (kind != T_PATH_KIND_ANCHOR) TI_DropPolicyTree(vctx);
  } else if (p.validPolicyTree != nullptr) {
    // Owned by this block, so it is cleared on the failing path as well as after the tree has
    // grown.
    T_POLICY_SET set{0, 0, nullptr};
    if (T_GetCertPolicies(vctx, ext, &set) != 0) {
      TI_PolicySetClear(vctx->owner, &set);
      return T_ERR_VAL_NO_POLICIES;
    }
    // A self-issued certificate inside the path may still expand anyPolicy when the inhibit
    // counter has reached 0; the last certificate gets no such exception.
    const bool selfIssuedInside = place.selfIssued && !place.last;
    const bool expandAny = p.inhibitAnyPolicyCounter > 0 || selfIssuedInside;
    // With treeLevel 2 this builds level 3 from the nodes of level 2; a successful call then
    // stores 3 as the new treeLevel.
    const int rc = TI_GrowPolicyTree(vctx, p.treeLevel + 1, &set, expandAny);
    TI_PolicySetClear(vctx->owner, &set);
    if (rc != 0) return rc;
  }
  if (p.explicitPolicyCounter == 0 && p.validPolicyTree == nullptr && kind != T_PATH_KIND_ANCHOR)
    return T_ERR_VAL_ACCEPTABLE_POLICY;
  return 0;
}

int run_step(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
             const asn1::Certificate* issuer, const asn1::Any* inherited,
             const T_PATH_PLACE& place) {
  // An issuer is needed just for the checks that path validation turns on; with the option off, a
  // null issuer is accepted here.
  if (cert == nullptr || (path_on(vctx) && issuer == nullptr)) return T_ERR_CERT_INPUT;
  // The trusted root stands for itself: only its period is checked.
  if (kind == T_PATH_KIND_ANCHOR)
    return T_CheckCertValidity(vctx, &cert->tbsCertificate) != 0 ? T_ERR_VAL_NOT_VALID_NOW : 0;
  if (path_on(vctx) &&
      TI_VerifyCertSignatureWithKey(vctx, *cert, issuer->tbsCertificate.subjectPublicKeyInfo,
                                    inherited) != 1)
    return T_ERR_VAL_CERT_SIGNATURE;
  if (T_CheckCertValidity(vctx, &cert->tbsCertificate) != 0) return T_ERR_VAL_NOT_VALID_NOW;
  // Without sources the revocation check is skipped. From here on rc keeps the first failure, and
  // later checks run only while it is 0.
  int rc = place.sources != nullptr ? TI_PathRevocation(vctx, kind, *cert, *place.sources) : 0;
  if (rc == 0 && path_on(vctx)) rc = TI_CheckPathNameChain(vctx, *cert, *issuer);
  if (rc == 0) rc = TI_CheckPathExtensions(*cert);
  // A self-issued certificate inside the path is exempt from the name constraints gathered above
  // it; the last certificate is checked even when self-issued.
  if (rc == 0 && (!place.selfIssued || place.last) && TI_CheckNameConstraints(vctx, cert) != 0)
    rc = T_ERR_VAL_NAMES;
  if (rc == 0 && kind == T_PATH_KIND_END) rc = check_end_usage(vctx, usage, cert);
  // The policy tree comes last, so a certificate that failed another check does not change it.
  return rc != 0 ? rc : process_policies(vctx, kind, cert, place);
}

// A small non-negative INTEGER extension value (inhibitAnyPolicy).
bool small_integer(T_CONTEXT* ctx, const asn1::Certificate* cert, int* out) {
  asn1::InhibitAnyPolicy value;
  if (!tk::decode_extension(ctx, &*cert->tbsCertificate.extensions, asn1::oids::kInhibitAnyPolicy,
                            asn1::pdu::kInhibitAnyPolicy, &value))
    return false;
  const std::optional<int64_t> n = value.to_int64();
  // The range is tested on the 64-bit value, so the cast to int below cannot lose digits: 0 to
  // 1000 pass, -1 and 1001 are refused.
  if (!n || *n < 0 || *n > kNoPathLimit) return false;
  *out = static_cast<int>(*n);
  return true;
}

int map_policies(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert) {
  if (find(cert, asn1::oids::kPolicyMappings) == nullptr) return 0;
  asn1::PolicyMappings mappings;
  if (!tk::decode_extension(vctx->owner, &*cert->tbsCertificate.extensions,
                            asn1::oids::kPolicyMappings, asn1::pdu::kPolicyMappings, &mappings))
    return T_ERR_NO_CONTEXT;
  T_POLICY_STATE& p = vctx->policy;
  // The mapping counter is read before prepare_counters lowers it: a counter of 1 still allows
  // this certificate's mappings, and the next one finds it at 0.
  return TI_MapPolicyTree(vctx, p.treeLevel, mappings, p.policyMappingCounter > 0);
}

// Counts this certificate first, then applies its own limits, so a limit it sets for the
// certificates below is not used up by itself. The counters stop at 0, while maxPathLength may
// drop below: at 0, one more certificate that is not self-issued makes it -1 and the path too
// long.
int prepare_counters(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, bool selfIssued) {
  T_POLICY_STATE& p = vctx->policy;
  if (!selfIssued) {
    if (p.explicitPolicyCounter > 0) --p.explicitPolicyCounter;
    if (p.policyMappingCounter > 0) --p.policyMappingCounter;
    if (p.inhibitAnyPolicyCounter > 0) --p.inhibitAnyPolicyCounter;
  }
  if (const asn1::Extension* pc = find(cert, asn1::oids::kPolicyConstraints))
    if (TI_ProcessPolicyConstraints(vctx, pc, 0) != 0) return T_ERR_NO_CONTEXT;
  if (find(cert, asn1::oids::kInhibitAnyPolicy) != nullptr) {
    int value = 0;
    if (!small_integer(vctx->owner, cert, &value)) return T_ERR_NO_CONTEXT;
    // The extension can tighten the limit but not relax it: with the counter at 5, a value of 2
    // gives 2 and a value of 7 leaves 5.
    if (value < p.inhibitAnyPolicyCounter) p.inhibitAnyPolicyCounter = value;
  }
  // A self-issued certificate (a key rollover) does not count towards the
  // path length.
  if (!selfIssued && p.maxPathLength < kNoPathLimit && --p.maxPathLength < 0)
    return T_ERR_VAL_PATH_LENGTH;
  return 0;
}

// basicConstraints is required here whatever the kind. A missing keyUsage is accepted for the
// anchor alone.
int prepare_ca(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert) {
  const asn1::Extension* bc = find(cert, asn1::oids::kBasicConstraints);
  if (bc == nullptr) return kNoBasicConstraints;
  if (const int rc = TI_ProcessBasicConstraints(vctx, bc); rc != 0) return rc;
  if (find(cert, asn1::oids::kKeyUsage) == nullptr)
    return kind == T_PATH_KIND_ANCHOR ? 0 : kCaWithoutKeyUsage;
  return TI_CheckCaKeyUsage(vctx, *cert);
}

}  // namespace

int TI_PolicyStepAt(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                    const asn1::Certificate* issuer, const asn1::Any* inherited, int,
                    const T_PATH_PLACE& place) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  // Failures of the step pass through here to be stored in the owner context; without that context
  // the code above can just be returned.
  return TI_SetResult(vctx->owner, run_step(vctx, kind, usage, cert, issuer, inherited, place));
}

int T_ValidatePathPolicyStep(T_VERIFY_CONTEXT* vctx, int kind, int usage,
                             const asn1::Certificate* cert, const asn1::Certificate* issuer,
                             int index, const asn1::CertificateList* crl) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  // A local object that place points to, so it has to outlive the step call below.
  T_REVOCATION_SOURCES sources;
  if (crl != nullptr) sources.crls.push_back(crl);
  if (issuer != nullptr) sources.trusted.push_back({issuer, nullptr});
  sources.verifySignatures = path_on(vctx);
  // A null certificate is let through to run_step, which answers T_ERR_CERT_INPUT, so it must not
  // be dereferenced here.
  const bool selfIssued = cert != nullptr && TI_IsSelfIssued(vctx, *cert);
  const T_PATH_PLACE place{&sources, selfIssued, kind == T_PATH_KIND_END};
  return TI_PolicyStepAt(vctx, kind, usage, cert, issuer, nullptr, index, place);
}

int TI_PreparePolicyNext(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert,
                         bool selfIssued) {
  int rc = map_policies(vctx, cert);
  if (rc != 0) return rc;
  // Taken in after the certificate's own names were checked in its step, so these constraints bind
  // the certificates below and not their carrier.
  if (const asn1::Extension* nc = find(cert, asn1::oids::kNameConstraints))
    if (TI_ProcessNameConstraints(vctx, nc) != 0) return T_ERR_VAL_NAME_CONSTRAINTS;
  rc = prepare_counters(vctx, cert, selfIssued);
  return rc != 0 ? rc : prepare_ca(vctx, kind, cert);
}

int TI_PolicyWrapUp(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert) {
  T_POLICY_STATE& p = vctx->policy;
  // Unlike in prepare_counters, a self-issued certificate counts here too. A counter of 1 becomes
  // 0, and an empty tree is then an error.
  if (kind != T_PATH_KIND_ANCHOR && p.explicitPolicyCounter > 0) --p.explicitPolicyCounter;
  if (const asn1::Extension* pc = find(cert, asn1::oids::kPolicyConstraints))
    if (TI_ProcessPolicyConstraints(vctx, pc, 0) != 0) return T_ERR_NO_CONTEXT;
  // The cut may prune the tree down to nothing, so the final test must follow it.
  if (const int rc = TI_CutPolicyTree(vctx, p.treeLevel, &vctx->initialPolicies); rc != 0)
    return rc;
  return p.explicitPolicyCounter == 0 && p.validPolicyTree == nullptr ? T_ERR_VAL_ACCEPTABLE_POLICY
                                                                      : 0;
}
