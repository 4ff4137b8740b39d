/*
 * Answers yes-or-no questions about certificates: whether now lies inside the validity period,
 * whether the key fits a use, whether an issuer or a CRL goes with a certificate.
 * T_IsCertTimeValid decodes its input and goes through TI_IsWithinValidity to T_CheckCertValidity,
 * which reads both ends with TI_TimeOf. The two issuer matches start with key_ids_chain, and
 * T_MatchIssuerByAki then also compares the serial number and names in the extension. Some
 * functions say yes with 0 and others with 1, so a caller has to know which kind it calls.
 */
#include "services/validate/cert_checks.h"

#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/text/cert_time.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/dn_text.h"
#include "plat/clock.h"
#include "services/validate/extension_value.h"
#include "storage/config/verify_context.h"

namespace {

using tk::decode_extension;

constexpr asn1::OidLiteral kTimeStamping = asn1::oid_literal("1.3.6.1.5.5.7.3.8");

// keyUsage bits by name.
enum KeyUsageBit : std::size_t {
  // These are ASN.1 named-bit positions counted from the start of the BIT STRING, not C masks, so
  // 0 is a real bit and the values cannot be or-ed together.
  kDigitalSignature = 0,
  kNonRepudiation = 1,
  kKeyEncipherment = 2,
  kDataEncipherment = 3,
  kKeyAgreement = 4,
};

// Null when the certificate has no extensions; the callers pass that on to decode_extension
// without a test of their own. The pointer reaches into the certificate and lives no longer than
// it.
const asn1::Extensions* extensions_of(const asn1::Certificate* cert) {
  return cert->tbsCertificate.extensions ? &*cert->tbsCertificate.extensions : nullptr;
}

// The names chain (the issuer's subject is the certificate's issuer) and
// the certificate's authorityKeyIdentifier keyIdentifier equals the
// issuer's subjectKeyIdentifier; *aki gets the certificate's AKI.
bool key_ids_chain(T_CONTEXT* ctx, const asn1::Certificate* cert, const asn1::Certificate* issuer,
                   asn1::AuthorityKeyIdentifier* aki) {
  // With different names nothing is decoded and *aki stays as it was.
  if (T_CompareNames(ctx, &issuer->tbsCertificate.subject, &cert->tbsCertificate.issuer) != 0)
    return false;
  asn1::SubjectKeyIdentifier ski;
  // *aki can be filled although the result is false (the issuer may lack its extension), so a
  // caller reads it only after true.
  return decode_extension(ctx, extensions_of(cert), asn1::oids::kAuthorityKeyIdentifier,
                          asn1::pdu::kAuthorityKeyIdentifier, aki) &&
         decode_extension(ctx, extensions_of(issuer), asn1::oids::kSubjectKeyIdentifier,
                          asn1::pdu::kSubjectKeyIdentifier, &ski) &&
         aki->keyIdentifier && *aki->keyIdentifier == ski;
}

// A toolkit text block, freed on scope exit.
struct TextBlock {
  // The early returns below rely on the destructor to release the text. A copy of this struct
  // would free the same block twice.
  T_CONTEXT* ctx;
  char* text = nullptr;
  ~TextBlock() { T_Free(ctx, text); }
};

// One general name as the AKI comparison renders it; false when it cannot.
bool append_name_text(T_CONTEXT* ctx, const asn1::GeneralName& name, std::string* out) {
  const auto& v = name.value;
  switch (v.index()) {
    case asn1::GeneralName::kDirectoryName: {
      TextBlock dn{ctx};
      if (T_NameToDNText(ctx, &std::get<asn1::GeneralName::kDirectoryName>(v), &dn.text) != 0)
        return false;
      *out += dn.text;
      return true;
    }
    case asn1::GeneralName::kRfc822Name:
      *out += std::get<asn1::GeneralName::kRfc822Name>(v).value;
      return true;
    case asn1::GeneralName::kDnsName:
      *out += std::get<asn1::GeneralName::kDnsName>(v).value;
      return true;
    case asn1::GeneralName::kUri:
      *out += std::get<asn1::GeneralName::kUri>(v).value;
      return true;
    case asn1::GeneralName::kIpAddress: {
      const auto& ip = std::get<asn1::GeneralName::kIpAddress>(v);
      out->append(ip.begin(), ip.end());
      return true;
    }
    case asn1::GeneralName::kOtherName: {
      // Only the value's encoding is rendered, as hex; the type identifier of the otherName is
      // left out.
      const auto& value = std::get<asn1::GeneralName::kOtherName>(v).value.encoding;
      TextBlock hex{ctx};
      if (T_BytesToHex(ctx, value.data(), static_cast<int32_t>(value.size()), &hex.text) != 0)
        return false;
      *out += hex.text;
      return true;
    }
    default:
      // The remaining kinds add no text but count as rendered, so names_text still sets their
      // comma: a directory name followed by a registered ID gives the DN and a trailing ",".
      return true;
  }
}

// The names joined by ",", without a separator after the last.
bool names_text(T_CONTEXT* ctx, const asn1::GeneralNames& names, std::string* out) {
  // An empty list gives an empty text and true. On false, *out keeps the names rendered so far.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) *out += ',';
    if (!append_name_text(ctx, names[i], out)) return false;
  }
  return true;
}

}  // namespace

// The alternative the value holds picks the conversion. Callers must test for -1 before they
// compare, because as a number it looks like a very early time.
int64_t TI_TimeOf(const asn1::Time& time) {
  const std::optional<T_ASN1_TIME> fields = time.fields();
  if (!fields) return -1;
  return static_cast<int64_t>(time.value.index() == asn1::Time::kUtcTime
                                  ? T_UTCTimeToTime(nullptr, &*fields)
                                  : T_GeneralizedTimeToTime(nullptr, &*fields));
}

int T_CheckCertValidity(T_VERIFY_CONTEXT*, const asn1::TBSCertificate* tbs) {
  if (tbs == nullptr) return T_ERR_NO_CONTEXT;
  // One reading of the clock serves both ends, so they are judged against the same instant.
  const int64_t now = plat::now();
  const int64_t from = TI_TimeOf(tbs->validity.notBefore);
  const int64_t until = TI_TimeOf(tbs->validity.notAfter);
  // Without the tests for -1 an unreadable notBefore would pass as a start long ago, since -1 <=
  // now.
  return from != -1 && until != -1 && from <= now && now <= until ? T_OK : T_ERR_NO_CONTEXT;
}

int TI_IsWithinValidity(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs) {
  return T_CheckCertValidity(vctx, tbs) == T_OK ? 1 : 0;
}

// Callers compare with 1: empty input and a codec that does not start return their own non-zero
// codes, which a plain truth test would take for "valid".
int T_IsCertTimeValid(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (cert == nullptr || cert->Data == nullptr || cert->Length == 0)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  tk::PduValue<asn1::Certificate> decoded(ctx, world.get(), asn1::pdu::kCertificate);
  if (!decoded.decode_der_or_base64(*cert)) {
    TI_SetResult(ctx, T_ERR_CERT_DECODE);
    return 0;
  }
  // T_CheckCertValidity does not use its context, so verifyCtx may be null here.
  return TI_IsWithinValidity(ctx->verifyCtx, &decoded.get()->tbsCertificate);
}

int T_CheckUserKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int usage) {
  if (vctx == nullptr || cert == nullptr) return T_ERR_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  const asn1::Extensions* list = extensions_of(cert);
  // Time stamping is judged by extKeyUsage alone; keyUsage is not looked at, and a purpose counts
  // only when it is exactly this one.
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
  // Stays false for a usage other than 1 or 2. One fitting bit is enough, and a certificate with
  // nothing but keyCertSign fits neither.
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
  asn1::AuthorityKeyIdentifier aki;
  return key_ids_chain(ctx, cert, issuer, &aki) ? 1 : 0;
}

// Compares the two extensions with each other and does not look at an issuer certificate: a CRL
// and a certificate that name the same issuer key in the same way belong together.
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
  // Two extensions lacking the same field must not count as equal in it, and the comparisons below
  // dereference all six fields, so completeness comes first.
  const bool complete = a.keyIdentifier && a.authorityCertIssuer && a.authorityCertSerialNumber &&
                        b.keyIdentifier && b.authorityCertIssuer && b.authorityCertSerialNumber;
  return complete && *a.keyIdentifier == *b.keyIdentifier &&
                 *a.authorityCertSerialNumber == *b.authorityCertSerialNumber &&
                 *a.authorityCertIssuer == *b.authorityCertIssuer
             ? 1
             : 0;
}

int T_MatchIssuerByAki(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                       const asn1::Certificate* issuer) {
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  if (ctx == nullptr || cert == nullptr || issuer == nullptr) return 0;
  asn1::AuthorityKeyIdentifier aki;
  if (!key_ids_chain(ctx, cert, issuer, &aki) || !aki.authorityCertIssuer ||
      !aki.authorityCertSerialNumber)
    return 0;
  // Equal length first: a serial that only begins with the issuer's is another serial.
  if (aki.authorityCertSerialNumber->bytes != issuer->tbsCertificate.serialNumber.bytes) return 0;
  std::string names;
  // The extension names the issuer's certificate by that certificate's own issuer and serial
  // number, hence the issuer DN here and not the subject.
  TextBlock issuer_dn{ctx};
  if (!names_text(ctx, *aki.authorityCertIssuer, &names) ||
      T_GetIssuerDNText(vctx, &issuer->tbsCertificate, &issuer_dn.text) != 0)
    return 0;
  // An exact text comparison: a list holding the DN and a second name with text is longer than the
  // DN alone and does not match.
  return names == issuer_dn.text ? 1 : 0;
}
