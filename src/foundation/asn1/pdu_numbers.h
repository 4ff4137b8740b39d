// The PDU numbers of the interface: callers name the type they encode or
// decode by these numbers.
#pragma once

namespace asn1::pdu {

// Registered with the type Oid. The numbers have gaps and are what callers pass, so changing a
// value makes an unchanged caller ask for a different type or for none.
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

// The outermost request type: a list of CertReqMsg, each of which wraps a CertRequest. All three
// levels have a number, so each can be named alone.
inline constexpr int kCertReqMessages = 39;
inline constexpr int kCertReqMsg = 40;
inline constexpr int kCertRequest = 41;
inline constexpr int kControls = 42;
inline constexpr int kPOPOSigningKeyInput = 43;
inline constexpr int kPBMParameter = 44;
inline constexpr int kRegToken = 45;
inline constexpr int kAuthenticator = 46;
inline constexpr int kPKIArchiveOptions = 47;
inline constexpr int kOldCertId = 48;
inline constexpr int kProtocolEncrKey = 49;
inline constexpr int kPKIMessage = 54;
// The header and body of a PKIMessage taken together as the input of its protection; it is not a
// message that is sent.
inline constexpr int kProtectedPart = 55;

// The C++ type registered here is AlgorithmIdentifier; the registered name is the shorter
// "AlgorithmID".
inline constexpr int kAlgorithmID = 72;
// 77 to 82 are all registered with DirectoryString, so the number tells the attribute apart, not
// the structure.
inline constexpr int kX520CommonName = 77;
inline constexpr int kX520LocalityName = 78;
inline constexpr int kX520StateOrProvinceName = 79;
inline constexpr int kX520OrganizationName = 80;
inline constexpr int kX520OrganizationalUnitName = 81;
inline constexpr int kX520Title = 82;
// From here to 86 each attribute has a C++ type of its own instead of DirectoryString.
inline constexpr int kX520dnQualifier = 83;
inline constexpr int kX520countryName = 84;
inline constexpr int kDomainComponent = 85;
inline constexpr int kPkcs9email = 86;
inline constexpr int kName = 87;
inline constexpr int kCertificate = 89;
// The part of a certificate that its signature covers, numbered apart from the whole; kTBSCertList
// does the same for a revocation list.
inline constexpr int kTBSCertificate = 90;
inline constexpr int kPCaPubs = 95;
inline constexpr int kCertificateList = 96;
inline constexpr int kTBSCertList = 97;
inline constexpr int kPrivateKeyInfo = 98;
inline constexpr int kEncryptedPrivateKeyInfo = 99;

inline constexpr int kContentInfo = 125;
inline constexpr int kSignedDataCTL = 126;
inline constexpr int kSignedData = 127;
inline constexpr int kSignedAttributes = 130;
inline constexpr int kEnvelopedData = 131;
// Lies among the CMS numbers but is registered in the X.509 table, so look for it in x509_pdus()
// and not in cms_pdus().
inline constexpr int kDigestInfo = 132;
inline constexpr int kDigestedData = 133;
inline constexpr int kEncryptedData = 134;
inline constexpr int kAuthenticatedData = 135;
inline constexpr int kSignedAndEnvelopedData = 136;
inline constexpr int kMessageDigest = 137;
inline constexpr int kCBCParameter = 142;
inline constexpr int kRC2CBCParameter = 143;
inline constexpr int kCertificateTrustList = 144;

inline constexpr int kOCSPRequest = 169;
inline constexpr int kTBSRequest = 170;
inline constexpr int kOCSPResponse = 171;
inline constexpr int kBasicOCSPResponse = 172;
inline constexpr int kResponseData = 173;
inline constexpr int kAcceptableResponses = 175;

inline constexpr int kPFX = 177;
inline constexpr int kAuthenticatedSafe = 178;
inline constexpr int kSafeContents = 179;
inline constexpr int kCertBag = 182;

// The registered names of this one and of kPBES2Params are hyphenated, "PBKDF2-params" and
// "PBES2-params", so a name cannot be derived from its constant.
inline constexpr int kPBKDF2Params = 252;
inline constexpr int kPBEParameter = 253;
inline constexpr int kPBES2Params = 254;
inline constexpr int kEcpkParameters = 272;
inline constexpr int kIETFECPrivateKey = 274;
inline constexpr int kRSAESOAEPParams = 282;
inline constexpr int kVID = 287;
inline constexpr int kHashContent = 288;
inline constexpr int kEncryptedVID = 289;
inline constexpr int kIdentifyData = 291;
inline constexpr int kRandomNum = 292;
// This and the other name attributes up to 314 are registered under names ending in
// "-WITH-SYNTAX".
inline constexpr int kSurname = 297;
inline constexpr int kGivenName = 298;
inline constexpr int kInitials = 299;
inline constexpr int kGenerationQualifier = 300;
// The serialNumber attribute of a name, with the type X520SerialNumber; it is not the integer
// serial number of a certificate.
inline constexpr int kSerialNumber = 304;
inline constexpr int kStreetAddress = 308;
inline constexpr int kBusinessCategory = 314;
// This and kX509CertificateOctetString belong to the PKCS #12 table despite their distance from
// 177 to 182.
inline constexpr int kLocalKeyId = 328;
inline constexpr int kX509CertificateOctetString = 348;

}  // namespace asn1::pdu
