// Certificates and revocation lists (RFC 5280). The signed parts keep the
// bytes they were decoded from: signatures are checked over those bytes,
// never over a re-encoding.
#pragma once

#include "foundation/asn1/x509_extensions.h"

namespace asn1 {

// One extension of a certificate, a CRL or a CRL entry. extnID decides which type the octets in
// extnValue decode to; they are not interpreted here.
struct Extension {
  Oid extnID;
  std::optional<Boolean> critical;  // DEFAULT FALSE; kept when encoded anyway
  OctetString extnValue;

  // An absent flag and an encoded FALSE both give false, so callers need not look at the optional.
  bool is_critical() const { return critical && critical->value(); }
  // Compares the optional itself: an absent critical and an encoded FALSE count as different,
  // though is_critical() gives false for both.
  bool operator==(const Extension&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<Extension>("Extension", field("extnID", &Extension::extnID),
                               field("critical", &Extension::critical),
                               field("extnValue", &Extension::extnValue));
  }
};

using Extensions = SequenceOf<Extension>;

// The first extension with the identifier, or null.
const Extension* find_extension(const Extensions& list, const Oid& id);

// The algorithm and its parameters decide how the bits of subjectPublicKey are read, so the two
// must stay together.
struct SubjectPublicKeyInfo {
  AlgorithmIdentifier algorithm;
  BitString subjectPublicKey;

  bool operator==(const SubjectPublicKeyInfo&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<SubjectPublicKeyInfo>(
        "SubjectPublicKeyInfo", field("algorithm", &SubjectPublicKeyInfo::algorithm),
        field("subjectPublicKey", &SubjectPublicKeyInfo::subjectPublicKey));
  }
};

struct Validity {
  Time notBefore;
  Time notAfter;

  bool operator==(const Validity&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<Validity>("Validity", field("notBefore", &Validity::notBefore),
                              field("notAfter", &Validity::notAfter));
  }
};

struct TBSCertificate {
  RawEncoding raw;
  std::optional<Integer> version;  // DEFAULT v1
  Integer serialNumber;
  // The algorithm repeated inside the signed part. RFC 5280 requires it to equal
  // Certificate::signatureAlgorithm; asn1_check looks at the version alone.
  AlgorithmIdentifier signature;
  Name issuer;
  Validity validity;
  Name subject;
  SubjectPublicKeyInfo subjectPublicKeyInfo;
  std::optional<BitString> issuerUniqueID;
  std::optional<BitString> subjectUniqueID;
  std::optional<Extensions> extensions;

  // 0 for v1, 1 for v2, 2 for v3.
  int version_number() const {
    // An absent field counts as 0, which is v1. When to_int64() yields nothing the result is -1, a
    // value asn1_check refuses; an encoded 2 passes as v3.
    return version ? static_cast<int>(version->to_int64().value_or(-1)) : 0;
  }
  static const char* asn1_check(const TBSCertificate& v);
  bool operator==(const TBSCertificate&) const = default;
  static constexpr auto asn1_schema() {
    using T = TBSCertificate;
    // Fields stand in encoding order. Without its [0] tag an absent version could not be told from
    // serialNumber, as both are INTEGERs; the tags [1] and [2] likewise separate the two optional
    // BIT STRINGs.
    return sequence<T>(
        "TBSCertificate", keep_raw(&T::raw), field("version", &T::version, explicit_tag(0)),
        field("serialNumber", &T::serialNumber), field("signature", &T::signature),
        field("issuer", &T::issuer), field("validity", &T::validity), field("subject", &T::subject),
        field("subjectPublicKeyInfo", &T::subjectPublicKeyInfo),
        field("issuerUniqueID", &T::issuerUniqueID, implicit_tag(1)),
        field("subjectUniqueID", &T::subjectUniqueID, implicit_tag(2)),
        field("extensions", &T::extensions, explicit_tag(3)));
  }
};

struct Certificate {
  // Takes in the signature as well; the bytes that were signed are those of tbsCertificate.raw.
  RawEncoding raw;
  TBSCertificate tbsCertificate;
  AlgorithmIdentifier signatureAlgorithm;
  BitString signature;

  bool operator==(const Certificate&) const = default;
  static constexpr auto asn1_schema() {
    using T = Certificate;
    return sequence<T>(
        "Certificate", keep_raw(&T::raw), field("tbsCertificate", &T::tbsCertificate),
        field("signatureAlgorithm", &T::signatureAlgorithm), field("signature", &T::signature));
  }
};

// The CA certificates of a CMP response (caPubs).
using PCaPubs = SequenceOf<Certificate>;

struct RevokedCertificate {
  // The serial number of the revoked certificate. It identifies one only together with an issuer:
  // that of the CRL, or in an indirect CRL the one named by a certificate issuer entry extension.
  Integer userCertificate;
  Time revocationDate;
  std::optional<Extensions> crlEntryExtensions;

  bool operator==(const RevokedCertificate&) const = default;
  static constexpr auto asn1_schema() {
    using T = RevokedCertificate;
    return sequence<T>("RevokedCertificate", field("userCertificate", &T::userCertificate),
                       field("revocationDate", &T::revocationDate),
                       field("crlEntryExtensions", &T::crlEntryExtensions));
  }
};

struct TBSCertList {
  RawEncoding raw;
  std::optional<Integer> version;  // v2 when present
  AlgorithmIdentifier signature;
  Name issuer;
  Time thisUpdate;
  std::optional<Time> nextUpdate;
  // Absent when nothing is revoked, so a reader must treat a missing list as an empty one.
  std::optional<SequenceOf<RevokedCertificate>> revokedCertificates;
  std::optional<Extensions> crlExtensions;

  static const char* asn1_check(const TBSCertList& v);
  bool operator==(const TBSCertList&) const = default;
  static constexpr auto asn1_schema() {
    using T = TBSCertList;
    // version has no context tag here, unlike in a certificate: the mandatory field after it is a
    // SEQUENCE, so an INTEGER in first place can only be the version. nextUpdate and
    // revokedCertificates are also told apart by their own tags, a time against a SEQUENCE.
    return sequence<T>("TBSCertList", keep_raw(&T::raw), field("version", &T::version),
                       field("signature", &T::signature), field("issuer", &T::issuer),
                       field("thisUpdate", &T::thisUpdate), field("nextUpdate", &T::nextUpdate),
                       field("revokedCertificates", &T::revokedCertificates),
                       field("crlExtensions", &T::crlExtensions, explicit_tag(0)));
  }
};

struct CertificateList {
  RawEncoding raw;
  TBSCertList tbsCertList;
  AlgorithmIdentifier signatureAlgorithm;
  // Made over the encoding of tbsCertList, so a check needs tbsCertList.raw.
  BitString signature;

  bool operator==(const CertificateList&) const = default;
  static constexpr auto asn1_schema() {
    using T = CertificateList;
    return sequence<T>("CertificateList", keep_raw(&T::raw), field("tbsCertList", &T::tbsCertList),
                       field("signatureAlgorithm", &T::signatureAlgorithm),
                       field("signature", &T::signature));
  }
};

}  // namespace asn1
