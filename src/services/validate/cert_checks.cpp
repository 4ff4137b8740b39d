#include "services/validate/cert_checks.h"

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/text/cert_time.h"
#include "foundation/x509/dn_text.h"
#include "plat/clock.h"
#include "services/validate/extension_value.h"
#include "storage/config/verify_context.h"

namespace {

using tk::decode_extension;

constexpr asn1::OidLiteral kTimeStamping = asn1::oid_literal("1.3.6.1.5.5.7.3.8");

// keyUsage bits by name.
enum KeyUsageBit : std::size_t {
  kDigitalSignature = 0,
  kNonRepudiation = 1,
  kKeyEncipherment = 2,
  kDataEncipherment = 3,
  kKeyAgreement = 4,
};

const asn1::Extensions* extensions_of(const asn1::Certificate* cert) {
  return cert->tbsCertificate.extensions ? &*cert->tbsCertificate.extensions : nullptr;
}

}  // namespace

int64_t TI_TimeOf(const asn1::Time& time) {
  const std::optional<T_ASN1_TIME> fields = time.fields();
  if (!fields) return -1;
  // A GeneralizedTime holds the full year; only a UTCTime's needs its century.
  return static_cast<int64_t>(time.value.index() == asn1::Time::kGeneralTime
                                  ? T_GeneralizedTimeToTime(nullptr, &*fields)
                                  : T_UTCTimeToTime(nullptr, &*fields));
}

int T_CheckCertValidity(T_VERIFY_CONTEXT*, const asn1::TBSCertificate* tbs) {
  if (tbs == nullptr) return T_ERR_NO_CONTEXT;
  const int64_t now = plat::now();
  const int64_t from = TI_TimeOf(tbs->validity.notBefore);
  const int64_t until = TI_TimeOf(tbs->validity.notAfter);
  return from != -1 && until != -1 && from <= now && now <= until ? T_OK : T_ERR_NO_CONTEXT;
}

int T_CheckUserKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int usage) {
  if (vctx == nullptr || cert == nullptr) return T_ERR_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  const asn1::Extensions* list = extensions_of(cert);
  if (usage == 4) {
    asn1::ExtKeyUsageSyntax eku;
    if (!decode_extension(ctx, list, asn1::oids::kExtKeyUsage, asn1::pdu::kExtKeyUsageSyntax, &eku))
      return T_ERR_NO_CONTEXT;
    for (const asn1::Oid& purpose : eku)
      if (purpose == kTimeStamping) return T_OK;
    return T_ERR_NO_CONTEXT;
  }
  asn1::KeyUsage bits;
  if (!decode_extension(ctx, list, asn1::oids::kKeyUsage, asn1::pdu::kKeyUsage, &bits))
    return T_ERR_NO_CONTEXT;
  bool fits = false;
  if (usage == 1)
    fits = bits.bit(kDataEncipherment) || bits.bit(kKeyEncipherment) || bits.bit(kKeyAgreement);
  else if (usage == 2)
    fits = bits.bit(kDigitalSignature) || bits.bit(kNonRepudiation);
  return fits ? T_OK : T_ERR_NO_CONTEXT;
}

int TI_CheckIssuerKeyId(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                        const asn1::Certificate* issuer) {
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  if (cert == nullptr || issuer == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  if (T_CompareNames(ctx, &issuer->tbsCertificate.subject, &cert->tbsCertificate.issuer) != 0)
    return 0;
  asn1::AuthorityKeyIdentifier aki;
  asn1::SubjectKeyIdentifier ski;
  if (!decode_extension(ctx, extensions_of(cert), asn1::oids::kAuthorityKeyIdentifier,
                        asn1::pdu::kAuthorityKeyIdentifier, &aki) ||
      !decode_extension(ctx, extensions_of(issuer), asn1::oids::kSubjectKeyIdentifier,
                        asn1::pdu::kSubjectKeyIdentifier, &ski))
    return 0;
  return aki.keyIdentifier && *aki.keyIdentifier == ski ? 1 : 0;
}

int T_MatchCrlAki(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                  const asn1::Certificate* cert) {
  if (vctx == nullptr || crl == nullptr || cert == nullptr) return 0;
  T_CONTEXT* ctx = vctx->owner;
  const auto& crl_ext = crl->tbsCertList.crlExtensions;
  asn1::AuthorityKeyIdentifier a;
  asn1::AuthorityKeyIdentifier b;
  if (!decode_extension(ctx, crl_ext ? &*crl_ext : nullptr, asn1::oids::kAuthorityKeyIdentifier,
                        asn1::pdu::kAuthorityKeyIdentifier, &a) ||
      !decode_extension(ctx, extensions_of(cert), asn1::oids::kAuthorityKeyIdentifier,
                        asn1::pdu::kAuthorityKeyIdentifier, &b))
    return 0;
  const bool complete = a.keyIdentifier && a.authorityCertIssuer && a.authorityCertSerialNumber &&
                        b.keyIdentifier && b.authorityCertIssuer && b.authorityCertSerialNumber;
  return complete && *a.keyIdentifier == *b.keyIdentifier &&
                 *a.authorityCertSerialNumber == *b.authorityCertSerialNumber &&
                 *a.authorityCertIssuer == *b.authorityCertIssuer
             ? 1
             : 0;
}
