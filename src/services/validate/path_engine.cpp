/*
 * Derives what a path walk needs beyond its decoded certificates and runs the checks on one
 * certificate that use no policy state. TI_PrepareWalk must run after the certificates, root and n
 * are in place, because issuer_inherits and TI_SourcesFor read the vectors it fills. Those vectors
 * hold pointers into the walk, so its certificates and CRLs must not move while the vectors, or
 * sources taken from them, are in use. The checks return 0 or an error code.
 */
#include "services/validate/path_engine.h"

#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/x509/dn_match.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/cert_signature.h"
#include "services/validate/extension_rules.h"
#include "services/validate/path_cert_check.h"
#include "services/validate/review_log_internal.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

constexpr asn1::OidLiteral kDsaKey = asn1::oid_literal("1.2.840.10040.4.1");

}  // namespace

const asn1::Certificate* T_PATH_WALK::issuer_of(int node) const {
  if (node + 1 < n) return &d.certs[node + 1];
  return root ? &*root : nullptr;
}

// The index mirrors issuer_of: with n = 3, node 0 reads entry 1, and node 2 reads entry 3, the
// root's.
const asn1::Any* T_PATH_WALK::issuer_inherits(int node) const {
  return inherited[node + 1 < n ? node + 1 : n];
}

void TI_PrepareWalk(T_PATH_WALK* walk) {
  walk->inherited.assign(walk->n + 1, nullptr);
  // From the top down: a DSA key without parameters takes those of the
  // nearest DSA key above that has them.
  const asn1::Any* above = nullptr;
  const auto pass = [&](const asn1::Certificate& c) -> const asn1::Any* {
    const asn1::SubjectPublicKeyInfo& key = c.tbsCertificate.subjectPublicKeyInfo;
    // A key of another algorithm breaks the inheritance: a DSA key below it without parameters
    // gets null, even if a DSA key stands higher up.
    if (!(key.algorithm.algorithm == kDsaKey)) {
      above = nullptr;
      return nullptr;
    }
    // Inheriting leaves above as it is, so two such keys in a row under a root with parameters
    // both point at the root's.
    if (TI_KeyInheritsParameters(key)) return above;
    above = &*key.algorithm.parameters;
    return nullptr;
  };
  if (walk->root) walk->inherited[walk->n] = pass(*walk->root);
  for (int i = walk->n - 1; i >= 0; --i) walk->inherited[i] = pass(walk->d.certs[i]);
  walk->crls.clear();
  for (const auto& node : walk->d.crls)
    for (const auto& crl : node) walk->crls.push_back(&crl);
  for (const auto& crl : walk->d.otherCrls) walk->crls.push_back(&crl);
  walk->others.clear();
  for (const auto& c : walk->d.otherCerts) walk->others.push_back(&c);
}

T_REVOCATION_SOURCES TI_SourcesFor(const T_VERIFY_CONTEXT* vctx, const T_PATH_WALK& walk,
                                   int node) {
  T_REVOCATION_SOURCES s;
  s.crls = walk.crls;
  // Starts above the node, so the node is not a trusted key for its own revocation: with n = 3,
  // node 1 yields certs[2] and the root.
  for (int i = node + 1; i < walk.n; ++i)
    s.trusted.push_back({&walk.d.certs[i], walk.inherited[i]});
  if (walk.root) s.trusted.push_back({&*walk.root, walk.inherited[walk.n]});
  s.others = walk.others;
  s.verifySignatures = vctx->pathValidationOp != 0;
  return s;
}

int TI_PathRevocation(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate& cert,
                      const T_REVOCATION_SOURCES& sources) {
  const bool all = vctx->crlCheckOp == 0;
  const bool endOnly = vctx->crlCheckOp == 1 && kind == T_PATH_KIND_END;
  if ((!all && !endOnly) || kind == T_PATH_KIND_ANCHOR) return 0;
  vctx->caCertWord = kind == T_PATH_KIND_CA ? 1 : 0;
  const int rc = TI_CertStatusByCrls(vctx, sources, cert, kind == T_PATH_KIND_CA);
  T_CONTEXT* ctx = vctx->owner;
  // The failure is logged but still returned, and TI_ValidateWalkStep answers this code with a
  // directory search. With no CRL at hand, neither review line is written.
  if (rc == T_ERR_VAL_CRL_SIGNATURE && !sources.crls.empty()) {
    TK_REVIEW(ctx, tk::review::kCrlSignatureFailedGoOn);
  } else if (rc == 0 && !sources.crls.empty()) {
    TK_REVIEW(ctx, tk::review::kCrlSignatureOk);
  }
  return rc;
}

int TI_CheckPathNameChain(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert,
                          const asn1::Certificate& issuer) {
  T_CONTEXT* ctx = vctx->owner;
  TK_REVIEW(ctx, tk::review::kNameChainCheck);
  const bool chains =
      tk::x509::names_match(issuer.tbsCertificate.subject, cert.tbsCertificate.issuer);
  if (!chains || !TI_KeyIdsAgree(cert, issuer)) {
    TK_REVIEW(ctx, tk::review::kCheckFailed);
    return T_ERR_VAL_NAME_CHAIN;
  }
  TK_REVIEW(ctx, tk::review::kCheckPassed);
  return 0;
}

int TI_CheckPathExtensions(const asn1::Certificate& cert) {
  if (!TI_CertExtensionsUnique(cert)) return T_ERR_CERT_DECODE;
  return TI_CertExtensionsUnderstood(cert) ? 0 : T_ERR_VAL_CRITICAL_EXTENSION;
}

int TI_CheckCaKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert) {
  const auto& exts = cert.tbsCertificate.extensions;
  // A certificate without keyUsage passes, and no review lines are written for it.
  if (!exts || asn1::find_extension(*exts, asn1::Oid(asn1::oids::kKeyUsage)) == nullptr) return 0;
  T_CONTEXT* ctx = vctx->owner;
  TK_REVIEW(ctx, tk::review::kIssuerUsageCheck);
  if (!TI_KeyUsageAllows(cert, T_KU_KEY_CERT_SIGN)) {
    TK_REVIEW(ctx, tk::review::kCheckFailed);
    return T_ERR_VAL_KEY_USAGE;
  }
  TK_REVIEW(ctx, tk::review::kCheckPassed);
  return 0;
}
