// The X.509 family: extensions and attributes, names and directory
// strings, certificates, revocation lists, private keys and the
// parameters of their algorithms.
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/asn1/registry.h"
#include "foundation/asn1/x509_certificate.h"

namespace asn1 {

namespace {

using namespace pdu;

// Several rows share one C++ type: the X.520 attributes registered with DirectoryString differ
// only in number and name, so a value's type alone does not tell which attribute it is. The
// country name, qualifier, serial number, domain component and e-mail rows have types of their
// own. Names are spelled out per row because they do not follow from the type: Oid is "ObjectID",
// PBKDF2Params is "PBKDF2-params" and kSurname is "Surname-WITH-SYNTAX". Rows ascend by number,
// with DigestInfo (132) between the key containers and the password-based parameters.
constexpr PduEntry kX509Pdus[] = {
    pdu_entry<Oid>(kObjectID, "ObjectID"),
    pdu_entry<AuthorityKeyIdentifier>(kAuthorityKeyIdentifier, "AuthorityKeyIdentifier"),
    pdu_entry<SubjectKeyIdentifier>(kSubjectKeyIdentifier, "SubjectKeyIdentifier"),
    pdu_entry<KeyUsage>(kKeyUsage, "KeyUsage"),
    pdu_entry<CertificatePolicies>(kCertificatePolicies, "CertificatePolicies"),
    pdu_entry<Qualifier>(kQualifier, "Qualifier"),
    pdu_entry<UserNotice>(kUserNotice, "UserNotice"),
    pdu_entry<PolicyMappings>(kPolicyMappings, "PolicyMappings"),
    pdu_entry<SubjectAltName>(kSubjectAltName, "SubjectAltName"),
    pdu_entry<BasicConstraints>(kBasicConstraints, "BasicConstraints"),
    pdu_entry<NameConstraints>(kNameConstraints, "NameConstraints"),
    pdu_entry<PolicyConstraints>(kPolicyConstraints, "PolicyConstraints"),
    pdu_entry<CRLDistPointsSyntax>(kCRLDistPointsSyntax, "CRLDistPointsSyntax"),
    pdu_entry<InhibitAnyPolicy>(kInhibitAnyPolicy, "InhibitAnyPolicy"),
    pdu_entry<ExtKeyUsageSyntax>(kExtKeyUsageSyntax, "ExtKeyUsageSyntax"),
    pdu_entry<AuthorityInfoAccessSyntax>(kAuthorityInfoAccessSyntax, "AuthorityInfoAccessSyntax"),
    pdu_entry<IssuingDistributionPoint>(kIssuingDistributionPoint, "IssuingDistributionPoint"),
    pdu_entry<BaseCRLNumber>(kBaseCRLNumber, "BaseCRLNumber"),
    pdu_entry<CRLReason>(kCRLReason, "CRLReason"),

    pdu_entry<AlgorithmIdentifier>(kAlgorithmID, "AlgorithmID"),
    pdu_entry<DirectoryString>(kX520CommonName, "X520CommonName"),
    pdu_entry<DirectoryString>(kX520LocalityName, "X520LocalityName"),
    pdu_entry<DirectoryString>(kX520StateOrProvinceName, "X520StateOrProvinceName"),
    pdu_entry<DirectoryString>(kX520OrganizationName, "X520OrganizationName"),
    pdu_entry<DirectoryString>(kX520OrganizationalUnitName, "X520OrganizationalUnitName"),
    pdu_entry<DirectoryString>(kX520Title, "X520Title"),
    pdu_entry<X520dnQualifier>(kX520dnQualifier, "X520dnQualifier"),
    pdu_entry<X520countryName>(kX520countryName, "X520countryName"),
    pdu_entry<DomainComponent>(kDomainComponent, "DomainComponent"),
    pdu_entry<Pkcs9email>(kPkcs9email, "Pkcs9email"),
    pdu_entry<Name>(kName, "Name"),
    pdu_entry<Certificate>(kCertificate, "Certificate"),
    pdu_entry<TBSCertificate>(kTBSCertificate, "TBSCertificate"),
    pdu_entry<PCaPubs>(kPCaPubs, "PCaPubs"),
    pdu_entry<CertificateList>(kCertificateList, "CertificateList"),
    pdu_entry<TBSCertList>(kTBSCertList, "TBSCertList"),
    pdu_entry<PrivateKeyInfo>(kPrivateKeyInfo, "PrivateKeyInfo"),
    pdu_entry<EncryptedPrivateKeyInfo>(kEncryptedPrivateKeyInfo, "EncryptedPrivateKeyInfo"),
    pdu_entry<DigestInfo>(kDigestInfo, "DigestInfo"),
    pdu_entry<PBKDF2Params>(kPBKDF2Params, "PBKDF2-params"),
    pdu_entry<PBEParameter>(kPBEParameter, "PBEParameter"),
    pdu_entry<PBES2Params>(kPBES2Params, "PBES2-params"),
    pdu_entry<EcpkParameters>(kEcpkParameters, "EcpkParameters"),
    pdu_entry<IETFECPrivateKey>(kIETFECPrivateKey, "IETFECPrivateKey"),
    pdu_entry<RSAESOAEPParams>(kRSAESOAEPParams, "RSAES-OAEP-params"),
    pdu_entry<DirectoryString>(kSurname, "Surname-WITH-SYNTAX"),
    pdu_entry<DirectoryString>(kGivenName, "GivenName-WITH-SYNTAX"),
    pdu_entry<DirectoryString>(kInitials, "Initials-WITH-SYNTAX"),
    pdu_entry<DirectoryString>(kGenerationQualifier, "GenerationQualifier-WITH-SYNTAX"),
    pdu_entry<X520SerialNumber>(kSerialNumber, "SerialNumber-WITH-SYNTAX"),
    pdu_entry<DirectoryString>(kStreetAddress, "StreetAddress-WITH-SYNTAX"),
    pdu_entry<DirectoryString>(kBusinessCategory, "BusinessCategory-WITH-SYNTAX"),
};

}  // namespace

// Returns a view of static storage, so the caller neither frees it nor has to copy it. The array
// bound is deduced, so a new row widens the span with no count to update. A number from
// pdu_numbers.h stands in exactly one of the family tables; keep it so when adding a row, or the
// same number would name two entries.
std::span<const PduEntry> x509_pdus() { return kX509Pdus; }

}  // namespace asn1
