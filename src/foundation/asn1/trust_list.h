// Certificate trust lists in the format Microsoft defined, and the signed
// data that carries one: PKCS #7 signed data whose content is the trust
// list itself (no OCTET STRING around it), so the signature covers the
// list's content octets (PKCS #7 section 9.3).
#pragma once

#include "foundation/asn1/cms_signed.h"

namespace asn1 {

struct TrustedSubject {
  OctetString subjectIdentifier;  // the digest of a certificate, by subjectAlgorithm
  std::optional<SetOf<Attribute>> subjectAttributes;

  bool operator==(const TrustedSubject&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<TrustedSubject>("TrustedSubject",
                                    field("subjectIdentifier", &TrustedSubject::subjectIdentifier),
                                    field("subjectAttributes", &TrustedSubject::subjectAttributes));
  }
};

struct CertificateTrustList {
  std::optional<Integer> version;  // DEFAULT v1 (0)
  SequenceOf<Oid> subjectUsage;
  std::optional<OctetString> listIdentifier;
  std::optional<Integer> sequenceNumber;
  Time ctlThisUpdate;
  std::optional<Time> ctlNextUpdate;
  AlgorithmIdentifier subjectAlgorithm;
  std::optional<SequenceOf<TrustedSubject>> trustedSubjects;
  std::optional<Extensions> ctlExtensions;

  bool operator==(const CertificateTrustList&) const = default;
  static constexpr auto asn1_schema() {
    using T = CertificateTrustList;
    return sequence<T>(
        "CertificateTrustList", field("version", &T::version),
        field("subjectUsage", &T::subjectUsage), field("listIdentifier", &T::listIdentifier),
        field("sequenceNumber", &T::sequenceNumber), field("ctlThisUpdate", &T::ctlThisUpdate),
        field("ctlNextUpdate", &T::ctlNextUpdate), field("subjectAlgorithm", &T::subjectAlgorithm),
        field("trustedSubjects", &T::trustedSubjects),
        field("ctlExtensions", &T::ctlExtensions, explicit_tag(0)));
  }
};

// The encapsulated content of a trust-list message: the list, with its bytes.
struct TrustListContentInfo {
  static constexpr const char* kSignedDataName = "SignedDataCTL";
  Oid contentType;
  std::optional<WithRaw<CertificateTrustList>> content;

  bool operator==(const TrustListContentInfo&) const = default;
  static constexpr auto asn1_schema() {
    using T = TrustListContentInfo;
    return sequence<T>("TrustListContentInfo", field("contentType", &T::contentType),
                       field("content", &T::content, explicit_tag(0)));
  }
};

using SignedDataCTL = BasicSignedData<TrustListContentInfo>;

}  // namespace asn1
