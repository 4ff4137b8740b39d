// CMS (RFC 5652) and PKCS #7 version 1.5 (RFC 2315): the ContentInfo
// wrapper, signed data and the parts shared with the other content types
// (signer and recipient identifiers, certificate and CRL sets). One type
// serves both versions where their encodings agree.
#pragma once

#include <variant>

#include "foundation/asn1/x509_certificate.h"

namespace asn1 {

// content is [0] EXPLICIT ANY DEFINED BY contentType; it may be absent in
// PKCS #7. The content stays encoded (an Any, or a Secret<Any> where it
// may hold keys in the clear): the reader decodes it under the type that
// contentType names.
template <class Content>
struct BasicContentInfo {
  Oid contentType;
  std::optional<Content> content;

  bool operator==(const BasicContentInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = BasicContentInfo;
    return sequence<T>("ContentInfo", field("contentType", &T::contentType),
                       field("content", &T::content, explicit_tag(0)));
  }
};

using ContentInfo = BasicContentInfo<Any>;

struct IssuerAndSerialNumber {
  Name issuer;
  Integer serialNumber;

  bool operator==(const IssuerAndSerialNumber&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<IssuerAndSerialNumber>(
        "IssuerAndSerialNumber", field("issuer", &IssuerAndSerialNumber::issuer),
        field("serialNumber", &IssuerAndSerialNumber::serialNumber));
  }
};

// SignerIdentifier, and RecipientIdentifier of a key-transport recipient,
// which is the same CHOICE.
struct SignerIdentifier {
  enum : std::size_t { kIssuerAndSerialNumber, kSubjectKeyIdentifier };
  std::variant<IssuerAndSerialNumber, SubjectKeyIdentifier> value;

  bool operator==(const SignerIdentifier&) const = default;
  static constexpr auto asn1_schema() {
    return choice("SignerIdentifier", &SignerIdentifier::value, alt("issuerAndSerialNumber"),
                  alt("subjectKeyIdentifier", implicit_tag(0)));
  }
};
using RecipientIdentifier = SignerIdentifier;

// Signed attributes keep the bytes they came in: the signature covers them
// under the SET OF tag (own_tag_encoding()), not under the [0] they sit in.
using SignedAttributes = WithRaw<SetOf<Attribute>>;
using UnsignedAttributes = SetOf<Attribute>;

// Also PKCS #7's SignerInfo (authenticatedAttributes, digestEncryptionAlgorithm,
// encryptedDigest, unauthenticatedAttributes), which encodes the same way.
struct SignerInfo {
  Integer version;
  SignerIdentifier sid;
  AlgorithmIdentifier digestAlgorithm;
  std::optional<SignedAttributes> signedAttrs;
  AlgorithmIdentifier signatureAlgorithm;
  OctetString signature;
  std::optional<UnsignedAttributes> unsignedAttrs;

  bool operator==(const SignerInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = SignerInfo;
    return sequence<T>("SignerInfo", field("version", &T::version), field("sid", &T::sid),
                       field("digestAlgorithm", &T::digestAlgorithm),
                       field("signedAttrs", &T::signedAttrs, implicit_tag(0)),
                       field("signatureAlgorithm", &T::signatureAlgorithm),
                       field("signature", &T::signature),
                       field("unsignedAttrs", &T::unsignedAttrs, implicit_tag(1)));
  }
};

// Plain certificates are decoded; the other forms (PKCS #6 extended
// certificates, attribute certificates, other formats) stay as encoded,
// their [n] tag included.
struct CertificateChoices {
  enum : std::size_t { kCertificate, kExtendedCertificate, kV1AttrCert, kV2AttrCert, kOther };
  std::variant<Certificate, Any, Any, Any, Any> value;

  bool operator==(const CertificateChoices&) const = default;
  static constexpr auto asn1_schema() {
    return choice("CertificateChoices", &CertificateChoices::value, alt("certificate"),
                  alt("extendedCertificate", implicit_tag(0)), alt("v1AttrCert", implicit_tag(1)),
                  alt("v2AttrCert", implicit_tag(2)), alt("other", implicit_tag(3)));
  }
};

// Kept in the order encoded (signers put their own certificate first).
using CertificateSet = SetOf<CertificateChoices>;

struct RevocationInfoChoice {
  enum : std::size_t { kCrl, kOther };
  std::variant<CertificateList, Any> value;

  bool operator==(const RevocationInfoChoice&) const = default;
  static constexpr auto asn1_schema() {
    return choice("RevocationInfoChoice", &RevocationInfoChoice::value, alt("crl"),
                  alt("other", implicit_tag(1)));
  }
};

using RevocationInfoChoices = SetOf<RevocationInfoChoice>;

// eContent is [0] EXPLICIT OCTET STRING (PKCS #7's data content encodes the same).
struct EncapsulatedContentInfo {
  static constexpr const char* kSignedDataName = "SignedData";
  Oid eContentType;
  std::optional<OctetString> eContent;

  bool operator==(const EncapsulatedContentInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = EncapsulatedContentInfo;
    return sequence<T>("EncapsulatedContentInfo", field("eContentType", &T::eContentType),
                       field("eContent", &T::eContent, explicit_tag(0)));
  }
};

// Signed data over an encapsulated content of type Encap: the CMS form
// (SignedData) and the PKCS #7 form that carries a trust list itself
// rather than in an OCTET STRING (SignedDataCTL, trust_list.h).
template <class Encap>
struct BasicSignedData {
  Integer version;
  SetOf<AlgorithmIdentifier> digestAlgorithms;
  Encap encapContentInfo;
  std::optional<CertificateSet> certificates;
  std::optional<RevocationInfoChoices> crls;
  SetOf<SignerInfo> signerInfos;

  bool operator==(const BasicSignedData&) const = default;
  static constexpr auto asn1_schema() {
    using T = BasicSignedData;
    return sequence<T>(Encap::kSignedDataName, field("version", &T::version),
                       field("digestAlgorithms", &T::digestAlgorithms),
                       field("encapContentInfo", &T::encapContentInfo),
                       field("certificates", &T::certificates, implicit_tag(0)),
                       field("crls", &T::crls, implicit_tag(1)),
                       field("signerInfos", &T::signerInfos));
  }
};

using SignedData = BasicSignedData<EncapsulatedContentInfo>;
using MessageDigest = OctetString;

// The content types, the attributes that signers add, and the Microsoft
// trust-list content type.
namespace oids {
inline constexpr OidLiteral kData = oid_literal("1.2.840.113549.1.7.1");
inline constexpr OidLiteral kSignedData = oid_literal("1.2.840.113549.1.7.2");
inline constexpr OidLiteral kEnvelopedData = oid_literal("1.2.840.113549.1.7.3");
inline constexpr OidLiteral kSignedAndEnvelopedData = oid_literal("1.2.840.113549.1.7.4");
inline constexpr OidLiteral kDigestedData = oid_literal("1.2.840.113549.1.7.5");
inline constexpr OidLiteral kEncryptedData = oid_literal("1.2.840.113549.1.7.6");
inline constexpr OidLiteral kAuthenticatedData = oid_literal("1.2.840.113549.1.9.16.1.2");
inline constexpr OidLiteral kTrustList = oid_literal("1.3.6.1.4.1.311.10.1");
inline constexpr OidLiteral kAttrContentType = oid_literal("1.2.840.113549.1.9.3");
inline constexpr OidLiteral kAttrMessageDigest = oid_literal("1.2.840.113549.1.9.4");
inline constexpr OidLiteral kAttrSigningTime = oid_literal("1.2.840.113549.1.9.5");
}  // namespace oids

}  // namespace asn1
