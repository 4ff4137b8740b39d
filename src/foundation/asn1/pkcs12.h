// PKCS #12 (RFC 7292). The MAC covers the octets of the authenticated
// safe, which are the OCTET STRING inside authSafe's content (segments of
// a BER constructed string joined), so no bytes need keeping here. Bag
// values stay encoded: their type depends on bagId (PrivateKeyInfo,
// EncryptedPrivateKeyInfo, CertBag, a nested SafeContents). Contents and
// bags may hold private keys in the clear, so they are Secret.
#pragma once

#include "foundation/asn1/cms_signed.h"
#include "foundation/asn1/pkcs_keys.h"

namespace asn1 {

struct MacData {
  DigestInfo mac;
  OctetString macSalt;
  std::optional<Integer> iterations;  // DEFAULT 1

  bool operator==(const MacData&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<MacData>("MacData", field("mac", &MacData::mac),
                             field("macSalt", &MacData::macSalt),
                             field("iterations", &MacData::iterations));
  }
};

using SafeContentInfo = BasicContentInfo<Secret<Any>>;

struct PFX {
  Integer version;  // 3
  SafeContentInfo authSafe;
  std::optional<MacData> macData;

  bool operator==(const PFX&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PFX>("PFX", field("version", &PFX::version), field("authSafe", &PFX::authSafe),
                         field("macData", &PFX::macData));
  }
};

using AuthenticatedSafe = SequenceOf<SafeContentInfo>;

struct SafeBag {
  Oid bagId;
  Secret<Any> bagValue;
  std::optional<SetOf<Attribute>> bagAttributes;

  bool operator==(const SafeBag&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<SafeBag>("SafeBag", field("bagId", &SafeBag::bagId),
                             field("bagValue", &SafeBag::bagValue, explicit_tag(0)),
                             field("bagAttributes", &SafeBag::bagAttributes));
  }
};

using SafeContents = SequenceOf<SafeBag>;

struct CertBag {
  Oid certId;
  Any certValue;  // an OCTET STRING holding the DER certificate for x509Certificate

  bool operator==(const CertBag&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<CertBag>("CertBag", field("certId", &CertBag::certId),
                             field("certValue", &CertBag::certValue, explicit_tag(0)));
  }
};

// The value of the localKeyId attribute, and the value of an x509Certificate
// certificate bag.
using LocalKeyId = OctetString;
using X509CertificateOctetString = OctetString;

namespace oids {
inline constexpr OidLiteral kKeyBag = oid_literal("1.2.840.113549.1.12.10.1.1");
inline constexpr OidLiteral kPkcs8ShroudedKeyBag = oid_literal("1.2.840.113549.1.12.10.1.2");
inline constexpr OidLiteral kCertBag = oid_literal("1.2.840.113549.1.12.10.1.3");
inline constexpr OidLiteral kCrlBag = oid_literal("1.2.840.113549.1.12.10.1.4");
inline constexpr OidLiteral kSafeContentsBag = oid_literal("1.2.840.113549.1.12.10.1.6");
inline constexpr OidLiteral kX509Certificate = oid_literal("1.2.840.113549.1.9.22.1");
inline constexpr OidLiteral kSdsiCertificate = oid_literal("1.2.840.113549.1.9.22.2");
inline constexpr OidLiteral kAttrLocalKeyId = oid_literal("1.2.840.113549.1.9.21");
inline constexpr OidLiteral kPbeSha3Des = oid_literal("1.2.840.113549.1.12.1.3");
inline constexpr OidLiteral kPbeSha40BitRc2 = oid_literal("1.2.840.113549.1.12.1.6");
}  // namespace oids

}  // namespace asn1
