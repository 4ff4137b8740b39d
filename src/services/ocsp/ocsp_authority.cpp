// Who may answer for a CA: the CA itself, or a responder certificate with
// the OCSPSigning purpose that the CA issued directly; either way the CA
// must chain to the trusted root.
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_numbers.h"
#include "services/ocsp/ocsp_internal.h"
#include "services/ocsp/ocsp_path_seam.h"
#include "services/validate/cert_checks.h"
#include "services/validate/extension_value.h"

namespace tk::ocsp {

namespace {

constexpr asn1::OidLiteral kOcspSigning = asn1::oid_literal("1.3.6.1.5.5.7.3.9");
constexpr int kErrUnauthorised = T_ERR_OCSP_FAILED;

bool has_ocsp_signing(T_CONTEXT* ctx, const asn1::Certificate& cert) {
  const auto& ext = cert.tbsCertificate.extensions;
  asn1::ExtKeyUsageSyntax purposes;
  if (!ext || !decode_extension(ctx, &*ext, asn1::oids::kExtKeyUsage, asn1::pdu::kExtKeyUsageSyntax,
                                &purposes))
    return false;
  for (const asn1::Oid& p : purposes)
    if (p == asn1::Oid(kOcspSigning)) return true;
  return false;
}

bool same_key_and_name(const asn1::Certificate& a, const asn1::Certificate& b) {
  return a.tbsCertificate.subject == b.tbsCertificate.subject &&
         a.tbsCertificate.subjectPublicKeyInfo == b.tbsCertificate.subjectPublicKeyInfo;
}

bool valid_now(const asn1::Certificate& cert) {
  return T_CheckCertValidity(nullptr, &cert.tbsCertificate) == T_OK;
}

// Mode 1: the CA whose certificates were asked about is known.
int check_for_issuer(T_CONTEXT* ctx, const asn1::Certificate& responder,
                     const asn1::Certificate& ca) {
  if (!valid_now(responder)) return kErrUnauthorised;
  if (same_key_and_name(responder, ca)) return T_OK;
  if (!has_ocsp_signing(ctx, responder)) return kErrUnauthorised;
  if (!(responder.tbsCertificate.issuer == ca.tbsCertificate.subject)) return kErrUnauthorised;
  return verify_with_key(ctx, ca.tbsCertificate.subjectPublicKeyInfo, responder.signatureAlgorithm,
                         responder.tbsCertificate.raw.bytes, responder.signature) == T_OK
             ? T_OK
             : kErrUnauthorised;
}

// Mode 2: only the hashes of the CA are known. The responder must be the
// CA those hashes name, or carry OCSPSigning from a CA of that name; and
// its own chain must lead to the trusted root.
int check_for_hashes(T_CONTEXT* ctx, const asn1::Certificate& responder, const asn1::CertID& id) {
  std::vector<uint8_t> subject, issuer;
  asn1::OctetString subject_hash, issuer_hash, key_hash;
  if (!asn1::encode(responder.tbsCertificate.subject, subject, true) ||
      !asn1::encode(responder.tbsCertificate.issuer, issuer, true) ||
      sha1(ctx, subject, &subject_hash) != T_OK || sha1(ctx, issuer, &issuer_hash) != T_OK ||
      sha1(ctx, responder.tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.bytes, &key_hash) !=
          T_OK)
    return kErrUnauthorised;
  const bool is_ca = subject_hash == id.issuerNameHash && key_hash == id.issuerKeyHash;
  const bool delegated = issuer_hash == id.issuerNameHash && has_ocsp_signing(ctx, responder);
  if (!is_ca && !delegated) return kErrUnauthorised;
  const asn1::Octets& der = responder.raw.bytes;
  const CSSM_DATA cert{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
  return TI_OcspPathCalls().checkChain(ctx, &cert) == T_OK ? T_OK : kErrUnauthorised;
}

}  // namespace

int check_responder(T_CONTEXT* ctx, const asn1::Certificate& responder, const Asked& asked, int) {
  return TI_Guarded([&] {
    if (asked.issuer) return check_for_issuer(ctx, responder, *asked.issuer);
    if (asked.ids.empty()) return kErrUnauthorised;
    return check_for_hashes(ctx, responder, asked.ids.front());
  });
}

}  // namespace tk::ocsp
