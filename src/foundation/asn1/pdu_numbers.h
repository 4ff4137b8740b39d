// The PDU numbers of the interface: callers name the type they encode or
// decode by these numbers.
#pragma once

namespace asn1::pdu {

inline constexpr int kObjectID = 1;
inline constexpr int kAuthorityKeyIdentifier = 2;
inline constexpr int kSubjectKeyIdentifier = 3;
inline constexpr int kKeyUsage = 4;
inline constexpr int kCertificatePolicies = 6;
inline constexpr int kQualifier = 8;
inline constexpr int kUserNotice = 10;
inline constexpr int kPolicyMappings = 11;
inline constexpr int kSubjectAltName = 12;
inline constexpr int kBasicConstraints = 16;
inline constexpr int kNameConstraints = 17;
inline constexpr int kPolicyConstraints = 18;
inline constexpr int kCRLDistPointsSyntax = 19;
inline constexpr int kInhibitAnyPolicy = 20;
inline constexpr int kExtKeyUsageSyntax = 22;
inline constexpr int kAuthorityInfoAccessSyntax = 23;
inline constexpr int kIssuingDistributionPoint = 25;
inline constexpr int kBaseCRLNumber = 26;
inline constexpr int kCRLReason = 27;

inline constexpr int kAlgorithmID = 72;
inline constexpr int kX520CommonName = 77;
inline constexpr int kX520LocalityName = 78;
inline constexpr int kX520StateOrProvinceName = 79;
inline constexpr int kX520OrganizationName = 80;
inline constexpr int kX520OrganizationalUnitName = 81;
inline constexpr int kX520Title = 82;
inline constexpr int kX520dnQualifier = 83;
inline constexpr int kX520countryName = 84;
inline constexpr int kDomainComponent = 85;
inline constexpr int kPkcs9email = 86;
inline constexpr int kName = 87;
inline constexpr int kCertificate = 89;
inline constexpr int kTBSCertificate = 90;
inline constexpr int kPCaPubs = 95;
inline constexpr int kCertificateList = 96;
inline constexpr int kTBSCertList = 97;
inline constexpr int kPrivateKeyInfo = 98;
inline constexpr int kEncryptedPrivateKeyInfo = 99;
inline constexpr int kDigestInfo = 132;
inline constexpr int kPBKDF2Params = 252;
inline constexpr int kPBEParameter = 253;
inline constexpr int kPBES2Params = 254;
inline constexpr int kEcpkParameters = 272;
inline constexpr int kIETFECPrivateKey = 274;
inline constexpr int kRSAESOAEPParams = 282;
inline constexpr int kSurname = 297;
inline constexpr int kGivenName = 298;
inline constexpr int kInitials = 299;
inline constexpr int kGenerationQualifier = 300;
inline constexpr int kSerialNumber = 304;
inline constexpr int kStreetAddress = 308;
inline constexpr int kBusinessCategory = 314;

}  // namespace asn1::pdu
