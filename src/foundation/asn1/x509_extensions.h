// The certificate and CRL extensions of X.509 (RFC 5280) that the toolkit
// reads, with the general names they are built of. Extension values are
// decoded from the extnValue octets under these types.
#pragma once

#include <variant>

#include "foundation/asn1/x509_name.h"

namespace asn1 {

// A name form outside the fixed list: typeId tells how value is to be decoded, and value stays
// encoded until then.
struct OtherName {
  Oid typeId;
  Any value;  // [0] EXPLICIT, defined by typeId

  bool operator==(const OtherName&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<OtherName>("OtherName", field("type-id", &OtherName::typeId),
                               field("value", &OtherName::value, explicit_tag(0)));
  }
};

// x400Address and ediPartyName stay encoded: nothing reads them.
struct GeneralName {
  // Indexes into the variant below, in the same order as its alternatives and as the tags [0] to
  // [8]. Reordering one list alone would make a lookup such as std::get<kUri> read another name
  // form.
  enum : std::size_t {
    kOtherName,
    kRfc822Name,
    kDnsName,
    kX400Address,
    kDirectoryName,
    kEdiPartyName,
    kUri,
    kIpAddress,
    kRegisteredId
  };
  // IA5String stands here three times and Any twice, so these alternatives have to be read and set
  // by index; std::get by such a type does not compile.
  std::variant<OtherName, IA5String, IA5String, Any, Name, Any, IA5String, OctetString, Oid> value;

  bool operator==(const GeneralName&) const = default;
  static constexpr auto asn1_schema() {
    // directoryName is tagged explicitly because Name is itself a CHOICE, which has no single tag
    // of its own for an implicit one to replace.
    return choice("GeneralName", &GeneralName::value, alt("otherName", implicit_tag(0)),
                  alt("rfc822Name", implicit_tag(1)), alt("dNSName", implicit_tag(2)),
                  alt("x400Address", implicit_tag(3)), alt("directoryName", explicit_tag(4)),
                  alt("ediPartyName", implicit_tag(5)),
                  alt("uniformResourceIdentifier", implicit_tag(6)),
                  alt("iPAddress", implicit_tag(7)), alt("registeredID", implicit_tag(8)));
  }
};

using GeneralNames = SequenceOf<GeneralName>;
using SubjectAltName = GeneralNames;
using KeyIdentifier = OctetString;
using SubjectKeyIdentifier = KeyIdentifier;
using KeyUsage = BitString;
using InhibitAnyPolicy = Integer;
using ExtKeyUsageSyntax = SequenceOf<Oid>;
using BaseCRLNumber = Integer;
using CRLReason = Enumerated;

// Points to the key that signed, by key identifier, by issuer and serial number, or by both. RFC
// 5280 wants the issuer and the serial number present together or absent together; the schema
// treats the fields as independent.
struct AuthorityKeyIdentifier {
  std::optional<KeyIdentifier> keyIdentifier;
  std::optional<GeneralNames> authorityCertIssuer;
  std::optional<Integer> authorityCertSerialNumber;

  bool operator==(const AuthorityKeyIdentifier&) const = default;
  static constexpr auto asn1_schema() {
    using T = AuthorityKeyIdentifier;
    return sequence<T>(
        "AuthorityKeyIdentifier", field("keyIdentifier", &T::keyIdentifier, implicit_tag(0)),
        field("authorityCertIssuer", &T::authorityCertIssuer, implicit_tag(1)),
        field("authorityCertSerialNumber", &T::authorityCertSerialNumber, implicit_tag(2)));
  }
};

// ---- Certificate policies

struct DisplayText {
  // Follows the order of the variant's alternatives. The choice has no context tags: the string's
  // own tag picks the alternative, which works because the four string types have different tags.
  enum : std::size_t { kIa5String, kVisibleString, kBmpString, kUtf8String };
  std::variant<IA5String, VisibleString, BMPString, Utf8String> value;

  bool operator==(const DisplayText&) const = default;
  static constexpr auto asn1_schema() {
    return choice("DisplayText", &DisplayText::value, alt("ia5String"), alt("visibleString"),
                  alt("bmpString"), alt("utf8String"));
  }
};

struct NoticeReference {
  DisplayText organization;
  SequenceOf<Integer> noticeNumbers;

  bool operator==(const NoticeReference&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<NoticeReference>("NoticeReference",
                                     field("organization", &NoticeReference::organization),
                                     field("noticeNumbers", &NoticeReference::noticeNumbers));
  }
};

// Both parts are optional, and without context tags they are told apart by type: noticeRef is a
// SEQUENCE, explicitText one of the DisplayText strings.
struct UserNotice {
  std::optional<NoticeReference> noticeRef;
  std::optional<DisplayText> explicitText;

  bool operator==(const UserNotice&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<UserNotice>("UserNotice", field("noticeRef", &UserNotice::noticeRef),
                                field("explicitText", &UserNotice::explicitText));
  }
};

// The qualifier of a PolicyQualifierInfo, by its id (CPS pointer or user notice).
struct Qualifier {
  // The alternative is picked by tag, an IA5String or a SEQUENCE, and not by policyQualifierId. A
  // reader that needs the two to agree has to compare the id as well.
  enum : std::size_t { kCpsUri, kUserNotice };
  std::variant<IA5String, UserNotice> value;

  bool operator==(const Qualifier&) const = default;
  static constexpr auto asn1_schema() {
    return choice("Qualifier", &Qualifier::value, alt("cPSuri"), alt("userNotice"));
  }
};

// Holding the qualifier encoded lets an entry with another id still decode; one with a known id
// takes a second decoding as Qualifier.
struct PolicyQualifierInfo {
  Oid policyQualifierId;
  Any qualifier;  // a Qualifier for the two ids of RFC 5280

  bool operator==(const PolicyQualifierInfo&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PolicyQualifierInfo>(
        "PolicyQualifierInfo", field("policyQualifierId", &PolicyQualifierInfo::policyQualifierId),
        field("qualifier", &PolicyQualifierInfo::qualifier));
  }
};

struct PolicyInformation {
  Oid policyIdentifier;
  std::optional<SequenceOf<PolicyQualifierInfo>> policyQualifiers;

  bool operator==(const PolicyInformation&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PolicyInformation>(
        "PolicyInformation", field("policyIdentifier", &PolicyInformation::policyIdentifier),
        field("policyQualifiers", &PolicyInformation::policyQualifiers));
  }
};

using CertificatePolicies = SequenceOf<PolicyInformation>;

// One pair says that the issuing CA takes subjectDomainPolicy of the subject CA as equal to its
// own issuerDomainPolicy. The direction matters, so the fields cannot be swapped.
struct PolicyMapping {
  Oid issuerDomainPolicy;
  Oid subjectDomainPolicy;

  bool operator==(const PolicyMapping&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PolicyMapping>(
        "PolicyMapping", field("issuerDomainPolicy", &PolicyMapping::issuerDomainPolicy),
        field("subjectDomainPolicy", &PolicyMapping::subjectDomainPolicy));
  }
};

using PolicyMappings = SequenceOf<PolicyMapping>;

// ---- Constraints

struct BasicConstraints {
  std::optional<Boolean> cA;  // DEFAULT FALSE
  // Absent means no limit. Under RFC 5280 it counts the non-self-issued intermediate certificates
  // that may follow in the path, without the end certificate: 0 still lets this CA issue to end
  // entities. It has meaning only when is_ca() is true.
  std::optional<Integer> pathLenConstraint;

  // False for an absent cA as well as for an encoded FALSE, so an empty SEQUENCE describes a
  // certificate that is not a CA.
  bool is_ca() const { return cA && cA->value(); }
  bool operator==(const BasicConstraints&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<BasicConstraints>(
        "BasicConstraints", field("cA", &BasicConstraints::cA),
        field("pathLenConstraint", &BasicConstraints::pathLenConstraint));
  }
};

struct GeneralSubtree {
  GeneralName base;
  std::optional<Integer> minimum;  // DEFAULT 0
  std::optional<Integer> maximum;

  bool operator==(const GeneralSubtree&) const = default;
  static constexpr auto asn1_schema() {
    // base is mandatory and comes first, so its own tag [0] for otherName cannot be mistaken for
    // the [0] of minimum that may follow.
    return sequence<GeneralSubtree>("GeneralSubtree", field("base", &GeneralSubtree::base),
                                    field("minimum", &GeneralSubtree::minimum, implicit_tag(0)),
                                    field("maximum", &GeneralSubtree::maximum, implicit_tag(1)));
  }
};

using GeneralSubtrees = SequenceOf<GeneralSubtree>;

// An absent list differs from an empty one: without permittedSubtrees, names are not limited to a
// permitted set. Under RFC 5280 a name that matches excludedSubtrees is refused even if a
// permitted subtree covers it.
struct NameConstraints {
  std::optional<GeneralSubtrees> permittedSubtrees;
  std::optional<GeneralSubtrees> excludedSubtrees;

  bool operator==(const NameConstraints&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<NameConstraints>(
        "NameConstraints",
        field("permittedSubtrees", &NameConstraints::permittedSubtrees, implicit_tag(0)),
        field("excludedSubtrees", &NameConstraints::excludedSubtrees, implicit_tag(1)));
  }
};

// Both numbers count the certificates that may still come in the path before the rule takes
// effect. 0 means at once, while an absent field sets no such rule, so the optionals must not be
// flattened to 0.
struct PolicyConstraints {
  std::optional<Integer> requireExplicitPolicy;
  std::optional<Integer> inhibitPolicyMapping;

  bool operator==(const PolicyConstraints&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<PolicyConstraints>(
        "PolicyConstraints",
        field("requireExplicitPolicy", &PolicyConstraints::requireExplicitPolicy, implicit_tag(0)),
        field("inhibitPolicyMapping", &PolicyConstraints::inhibitPolicyMapping, implicit_tag(1)));
  }
};

// ---- Distribution points and access descriptions

struct DistributionPointName {
  enum : std::size_t { kFullName, kNameRelativeToCrlIssuer };
  std::variant<GeneralNames, RelativeDistinguishedName> value;

  bool operator==(const DistributionPointName&) const = default;
  static constexpr auto asn1_schema() {
    // The implicit tags replace the SEQUENCE tag of a full name and the SET tag of a relative one,
    // so the tag number alone identifies the form.
    return choice("DistributionPointName", &DistributionPointName::value,
                  alt("fullName", implicit_tag(0)),
                  alt("nameRelativeToCRLIssuer", implicit_tag(1)));
  }
};

using ReasonFlags = BitString;

struct DistributionPoint {
  std::optional<DistributionPointName> distributionPoint;
  std::optional<ReasonFlags> reasons;
  // Given when the CRL comes from an issuer other than that of the certificate; absent means the
  // two are the same.
  std::optional<GeneralNames> cRLIssuer;

  bool operator==(const DistributionPoint&) const = default;
  static constexpr auto asn1_schema() {
    // distributionPoint is a CHOICE, so its [0] must be explicit: the inner [0] or [1] is still
    // needed to tell which name form follows.
    return sequence<DistributionPoint>(
        "DistributionPoint",
        field("distributionPoint", &DistributionPoint::distributionPoint, explicit_tag(0)),
        field("reasons", &DistributionPoint::reasons, implicit_tag(1)),
        field("cRLIssuer", &DistributionPoint::cRLIssuer, implicit_tag(2)));
  }
};

using CRLDistPointsSyntax = SequenceOf<DistributionPoint>;

struct AccessDescription {
  Oid accessMethod;
  GeneralName accessLocation;

  bool operator==(const AccessDescription&) const = default;
  static constexpr auto asn1_schema() {
    return sequence<AccessDescription>("AccessDescription",
                                       field("accessMethod", &AccessDescription::accessMethod),
                                       field("accessLocation", &AccessDescription::accessLocation));
  }
};

using AuthorityInfoAccessSyntax = SequenceOf<AccessDescription>;

// Limits the scope of a CRL. The flags stay optional so that an encoded FALSE is distinct from one
// left out; readers must take an absent flag as false.
struct IssuingDistributionPoint {
  std::optional<DistributionPointName> distributionPoint;
  std::optional<Boolean> onlyContainsUserCerts;  // DEFAULT FALSE
  std::optional<Boolean> onlyContainsCACerts;    // DEFAULT FALSE
  std::optional<ReasonFlags> onlySomeReasons;
  std::optional<Boolean> indirectCRL;                 // DEFAULT FALSE
  std::optional<Boolean> onlyContainsAttributeCerts;  // DEFAULT FALSE

  bool operator==(const IssuingDistributionPoint&) const = default;
  static constexpr auto asn1_schema() {
    using T = IssuingDistributionPoint;
    // Four of the fields are BOOLEANs, so only the context tags tell them apart: a lone [2] sets
    // onlyContainsCACerts, a lone [4] sets indirectCRL.
    return sequence<T>(
        "IssuingDistributionPoint",
        field("distributionPoint", &T::distributionPoint, explicit_tag(0)),
        field("onlyContainsUserCerts", &T::onlyContainsUserCerts, implicit_tag(1)),
        field("onlyContainsCACerts", &T::onlyContainsCACerts, implicit_tag(2)),
        field("onlySomeReasons", &T::onlySomeReasons, implicit_tag(3)),
        field("indirectCRL", &T::indirectCRL, implicit_tag(4)),
        field("onlyContainsAttributeCerts", &T::onlyContainsAttributeCerts, implicit_tag(5)));
  }
};

// The extension identifiers of the types above.
namespace oids {
inline constexpr OidLiteral kSubjectKeyIdentifier = oid_literal("2.5.29.14");
inline constexpr OidLiteral kKeyUsage = oid_literal("2.5.29.15");
inline constexpr OidLiteral kPrivateKeyUsagePeriod = oid_literal("2.5.29.16");
inline constexpr OidLiteral kSubjectAltName = oid_literal("2.5.29.17");
inline constexpr OidLiteral kIssuerAltName = oid_literal("2.5.29.18");
inline constexpr OidLiteral kBasicConstraints = oid_literal("2.5.29.19");
inline constexpr OidLiteral kCrlNumber = oid_literal("2.5.29.20");
inline constexpr OidLiteral kCrlReason = oid_literal("2.5.29.21");
// Its value is a BaseCRLNumber: the number of the full CRL that the delta builds on.
inline constexpr OidLiteral kDeltaCrlIndicator = oid_literal("2.5.29.27");
inline constexpr OidLiteral kIssuingDistributionPoint = oid_literal("2.5.29.28");
inline constexpr OidLiteral kCertificateIssuer = oid_literal("2.5.29.29");
inline constexpr OidLiteral kNameConstraints = oid_literal("2.5.29.30");
inline constexpr OidLiteral kCrlDistributionPoints = oid_literal("2.5.29.31");
inline constexpr OidLiteral kCertificatePolicies = oid_literal("2.5.29.32");
// Not an extension but a policy identifier under the certificate policies arc, for comparison with
// PolicyInformation::policyIdentifier.
inline constexpr OidLiteral kAnyPolicy = oid_literal("2.5.29.32.0");
inline constexpr OidLiteral kPolicyMappings = oid_literal("2.5.29.33");
inline constexpr OidLiteral kAuthorityKeyIdentifier = oid_literal("2.5.29.35");
inline constexpr OidLiteral kPolicyConstraints = oid_literal("2.5.29.36");
inline constexpr OidLiteral kExtKeyUsage = oid_literal("2.5.29.37");
// Shares the syntax of kCrlDistributionPoints, CRLDistPointsSyntax, but leads to delta CRLs.
inline constexpr OidLiteral kFreshestCrl = oid_literal("2.5.29.46");
inline constexpr OidLiteral kInhibitAnyPolicy = oid_literal("2.5.29.54");
inline constexpr OidLiteral kAuthorityInfoAccess = oid_literal("1.3.6.1.5.5.7.1.1");
// This and the next are access methods, to be compared with AccessDescription::accessMethod, and
// not extension identifiers.
inline constexpr OidLiteral kAccessOcsp = oid_literal("1.3.6.1.5.5.7.48.1");
inline constexpr OidLiteral kAccessCaIssuers = oid_literal("1.3.6.1.5.5.7.48.2");
// The two ids to compare with policyQualifierId; they go with kCpsUri and kUserNotice of
// Qualifier, in that order.
inline constexpr OidLiteral kQualifierCps = oid_literal("1.3.6.1.5.5.7.2.1");
inline constexpr OidLiteral kQualifierUserNotice = oid_literal("1.3.6.1.5.5.7.2.2");
}  // namespace oids

}  // namespace asn1
