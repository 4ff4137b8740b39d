/*
 * Builds, with the library's own types, the values the codec is tried on and returns them as one
 * list. Inner structures are made first and encoded on the spot by any_of or der_of, so an
 * extension or attribute value is already DER when its parent is put together, and a value the
 * encoder rejects throws std::runtime_error while the list is being built. Names, policies,
 * distribution points and certificate parts are reused at several depths, so a change to one
 * helper reaches each sample built on it. The helpers here keep no state and use fixed inputs.
 */
#include "sample_values.h"

#include <stdexcept>

#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/asn1/x509_certificate.h"

namespace asn1_test {

using namespace asn1;

Bytes filler(std::size_t n, uint8_t seed) {
  Bytes b(n);
  // The cast keeps the value modulo 256, and since 7 is odd the first 256 bytes are distinct; a
  // longer filler, such as the 320 bytes of encrypted key below, repeats from there. For example,
  // filler(4, 0x90) is 90 97 9E A5.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
  return b;
}

// A call without params gets the NULL that the header sets as default, while std::nullopt leaves
// the field out. The two encode differently, so the choice matters to the caller.
AlgorithmIdentifier alg(const OidLiteral& oid, std::optional<Any> params) {
  return {oid, std::move(params)};
}

namespace {

namespace p = asn1::pdu;

// The value arrives already encoded, so the caller decides its string type: PrintableString for
// the country, a DirectoryString for the others.
AttributeTypeAndValue atv(const OidLiteral& type, Any value) { return {type, std::move(value)}; }

DirectoryString utf8(const char* s) { return {Utf8String{s}}; }

constexpr auto kC = oid_literal("2.5.4.6");
constexpr auto kO = oid_literal("2.5.4.10");
constexpr auto kOu = oid_literal("2.5.4.11");
constexpr auto kCn = oid_literal("2.5.4.3");

}  // namespace

// c=KR, o=..., then one RDN of two values in the wrong order for DER
// (the organizational unit's encoding sorts after the common name's).
Name sample_name(const char* cn) {
  Name n;
  n.rdnSequence.push_back({atv(kC, any_of(PrintableString{"KR"}))});
  n.rdnSequence.push_back({atv(kO, any_of(utf8("Government of Korea")))});
  // DER sorts a SET OF by the encoded octets, where the length comes before the type. The first
  // value is 27 characters long and starts 30 22; with cn "dir" the second starts 30 0A and
  // belongs in front. This holds for a cn of up to 27 bytes: a longer one would already be in DER
  // order.
  n.rdnSequence.push_back(
      {atv(kOu, any_of(utf8("people and their many names"))), atv(kCn, any_of(utf8(cn)))});
  return n;
}

// Host names, mail addresses and URIs are all IA5String, so the C++ type cannot tell the
// alternatives apart; gn selects by index instead.
GeneralName uri(const char* s) { return gn<GeneralName::kUri>(IA5String{s}); }

namespace {

// The directoryName holds a Name, which is itself a CHOICE, so its context tag has to be explicit,
// unlike the implicit tags of the string forms. The address has four octets here, but eight
// (address and mask) in the NameConstraints sample.
GeneralNames sample_general_names() {
  return {gn<GeneralName::kDnsName>(IA5String{"www.example.kr"}),
          gn<GeneralName::kRfc822Name>(IA5String{"hong@example.kr"}),
          uri("http://ca.example.kr/"),
          gn<GeneralName::kIpAddress>(OctetString{192, 0, 2, 1}),
          gn<GeneralName::kDirectoryName>(sample_name("dir")),
          gn<GeneralName::kRegisteredId>(Oid(oid_literal("1.2.410.200004.10.1.1"))),
          gn<GeneralName::kOtherName>(
              OtherName{oid_literal("1.2.410.200004.10.1.1"), any_of(Utf8String{"vid"})})};
}

// X.509 wants the issuer names and the serial number both present or both absent, so keep them
// together. 4097 is 0x1001 and takes two content octets.
AuthorityKeyIdentifier sample_aki() {
  return {filler(20, 1), GeneralNames{gn<GeneralName::kDirectoryName>(sample_name("root"))},
          Integer::from_int64(4097)};
}

// The explicit length 4 is needed because the UTF-16 text "AB" contains NUL bytes; built from a
// bare literal, the string would end before the first character.
UserNotice sample_notice() {
  return {NoticeReference{{Utf8String{"KISA"}}, {Integer::from_int64(1), Integer::from_int64(2)}},
          DisplayText{BMPString{std::string("\0A\0B", 4)}}};
}

CertificatePolicies sample_policies() {
  // The empty list makes the optional engaged, so that the push_back calls through the arrow have
  // something to work on.
  PolicyInformation p{oid_literal("1.2.410.200004.5.2.1.2"), SequenceOf<PolicyQualifierInfo>{}};
  // The qualifier's identifier decides the type encoded beside it: an IA5String for a CPS pointer,
  // a UserNotice for the other. A pair that does not match would still compile.
  p.policyQualifiers->push_back(
      {oids::kQualifierCps, any_of(IA5String{"http://www.example.kr/cps.html"})});
  p.policyQualifiers->push_back({oids::kQualifierUserNotice, any_of(sample_notice())});
  return {p, PolicyInformation{oids::kAnyPolicy, std::nullopt}};
}

// The argument's type selects the alternative: GeneralNames gives the full name, and a
// RelativeDistinguishedName, as in the second point below, gives the relative one.
DistributionPointName full_name(GeneralNames names) { return {std::move(names)}; }

CRLDistPointsSyntax sample_crldp() {
  // 0x60 is 0110 0000 and the 5 says how many low bits are unused, which leaves 011: bits 1 and 2
  // are set. DER drops trailing zero bits from such named flags, so the count must follow the last
  // set bit.
  DistributionPoint a{
      full_name({uri("ldap://dir.example.kr/cn=crl1"), uri("http://crl.example.kr/1.crl")}),
      BitString{{0x60}, 5}, std::nullopt};
  // The complement of the first point: a relative name, no reasons, and the CRL issuer present, so
  // that between them the two points fill each optional field.
  DistributionPoint b{
      DistributionPointName{RelativeDistinguishedName{atv(kCn, any_of(utf8("CRL2")))}},
      std::nullopt, GeneralNames{gn<GeneralName::kDirectoryName>(sample_name("crl issuer"))}};
  return {a, b};
}

// An extension that is not critical passes std::nullopt and not false, because DER leaves out a
// field that equals its default.
Extension ext(const OidLiteral& id, std::optional<Boolean> critical, OctetString value) {
  return {id, critical, std::move(value)};
}

// Each value is the DER of the extension's own type, carried inside an OCTET STRING. The key usage
// 0x86 with one unused bit, for instance, becomes the four octets 03 02 01 86.
Extensions sample_extensions() {
  return {
      ext(oids::kBasicConstraints, true, der_of(BasicConstraints{true, Integer::from_int64(0)})),
      ext(oids::kKeyUsage, true, der_of(KeyUsage{{0x86}, 1})),
      ext(oids::kSubjectKeyIdentifier, std::nullopt, der_of(SubjectKeyIdentifier(filler(20, 9)))),
      ext(oids::kAuthorityKeyIdentifier, std::nullopt, der_of(sample_aki())),
      ext(oids::kSubjectAltName, std::nullopt, der_of(sample_general_names())),
      ext(oids::kCertificatePolicies, std::nullopt, der_of(sample_policies())),
      ext(oids::kCrlDistributionPoints, std::nullopt, der_of(sample_crldp())),
      ext(oids::kExtKeyUsage, std::nullopt,
          der_of(ExtKeyUsageSyntax{oid_literal("1.3.6.1.5.5.7.3.2")})),
  };
}

TBSCertificate sample_tbs() {
  TBSCertificate t;
  // Versions count from zero, so 2 means v3, the version that allows extensions.
  t.version = Integer::from_int64(2);
  // The first octet, 0x90, has its top bit set. As an unsigned number it needs a 00 in front to
  // stay positive in DER, so 16 octets become 17.
  t.serialNumber = Integer::from_unsigned(filler(16, 0x90));
  // Has to be the same algorithm as the one outside the signed part in sample_certificate().
  t.signature = alg(kSha256Rsa);
  t.issuer = sample_name("CA131000001");
  // Uses both forms of Time: X.509 writes dates through 2049 as UTCTime and later ones as
  // GeneralizedTime.
  t.validity = {Time{UTCTime{"240301000000Z"}}, Time{GeneralizedTime{"20500101000000Z"}}};
  t.subject = sample_name("Hong Gildong()0001");
  // The key bits are filler and do not parse as an RSA key; they only have to survive encoding and
  // decoding.
  t.subjectPublicKeyInfo = {alg(kRsa), BitString{filler(140, 3), 0}};
  t.extensions = sample_extensions();
  return t;
}

}  // namespace

Certificate sample_certificate() {
  // The signature is filler too and verifies nothing. With the unused-bits octet it has 257
  // content octets, so its length takes the form 82 01 01; the 129 of the CRL's signature give 81
  // 81.
  return {{}, sample_tbs(), alg(kSha256Rsa), BitString{filler(256, 5), 0}};
}

namespace {

TBSCertList sample_tbs_crl() {
  TBSCertList t;
  // For a CRL 1 means v2, which the entry and CRL extensions below require.
  t.version = Integer::from_int64(1);
  t.signature = alg(kSha256Rsa);
  t.issuer = sample_name("CA131000001");
  t.thisUpdate = Time{UTCTime{"240301000000Z"}};
  t.nextUpdate = Time{UTCTime{"240308000000Z"}};
  // Serial -1 encodes as the single content octet FF and so checks that the sign survives. One
  // entry has no extensions and the other has a reason code.
  t.revokedCertificates = SequenceOf<RevokedCertificate>{
      {Integer::from_int64(-1), Time{UTCTime{"240201000000Z"}}, std::nullopt},
      {Integer::from_int64(0x123456), Time{GeneralizedTime{"20500101000000Z"}},
       Extensions{ext(oids::kCrlReason, std::nullopt, der_of(CRLReason::from_int64(1)))}}};
  // The distribution point repeats a URI from sample_crldp(), as a certificate and its CRL are
  // matched by that name. X.509 requires this extension to be critical.
  t.crlExtensions =
      Extensions{ext(oids::kCrlNumber, std::nullopt, der_of(BaseCRLNumber::from_int64(77))),
                 ext(oids::kIssuingDistributionPoint, true,
                     der_of(IssuingDistributionPoint{
                         full_name({uri("http://crl.example.kr/1.crl")}), true, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt}))};
  return t;
}

// Sizes follow from 163 bits, which need 21 octets; an uncompressed point is 04 and two
// coordinates, 1 + 21 + 21 = 43, and the seed 0x04 supplies that first octet. OctetString(21, 1)
// needs its parentheses: braces would make two octets, 21 and 1.
ECParameters sample_ec_parameters() {
  return {Integer::from_int64(1),
          FieldID{oid_literal("1.2.840.10045.1.2"), any_of(Integer::from_int64(163))},
          Curve{OctetString(21, 1), OctetString(21, 1), BitString{filler(20, 4), 0}},
          filler(43, 0x04),
          Integer::from_unsigned(filler(21, 0x40)),
          Integer::from_int64(2)};
}

// The last field differs from the default HMAC-SHA-1, so DER has to write it out.
PBKDF2Params sample_pbkdf2() {
  return {PBKDF2Salt{OctetString(filler(8, 0x55))}, Integer::from_int64(2048),
          Integer::from_int64(16), alg(oid_literal("1.2.840.113549.2.9"))};
}

// The key derivation comes first and the cipher second, each with its parameters already encoded;
// the 16-octet filler is an OCTET STRING that starts 04 10 21 28.
PBES2Params sample_pbes2() {
  return {alg(oid_literal("1.2.840.113549.1.5.12"), any_of(sample_pbkdf2())),
          alg(oid_literal("1.2.410.200004.1.4"), any_of(OctetString(filler(16, 0x21))))};
}

}  // namespace

CertificateList sample_crl() {
  return {{}, sample_tbs_crl(), alg(kSha256Rsa), BitString{filler(128, 6), 0}};
}

std::vector<Sample> sample_values() {
  // Version 0 goes with the missing last field, since a public key is allowed only from version 1
  // on.
  PrivateKeyInfo pki{Integer::from_int64(0), alg(kRsa), SecretBytes(300, 0x42),
                     SetOf<Attribute>{Attribute{oid_literal("1.2.410.200004.10.1.1.3"),
                                                SetOf<Any>{any_of(BitString{filler(20, 2), 0})}}},
                     std::nullopt};
  IETFECPrivateKey ec{Integer::from_int64(1), SecretBytes(21, 0x17),
                      EcpkParameters{Oid(oid_literal("1.3.132.0.1"))},
                      BitString{filler(43, 0x04), 0}};
  // sample() erases the type to a pointer to const void, so the compiler cannot check that a PDU
  // number and its value belong together; a wrong pair would be read as the wrong type. Numbers
  // may repeat, as for EcpkParameters, and then the label tells the samples apart.
  std::vector<Sample> all = {
      sample(p::kObjectID, "ObjectID", Oid(oid_literal("1.2.410.200004.1.21"))),
      sample(p::kAuthorityKeyIdentifier, "AuthorityKeyIdentifier", sample_aki()),
      sample(p::kSubjectKeyIdentifier, "SubjectKeyIdentifier", SubjectKeyIdentifier(filler(20, 9))),
      sample(p::kKeyUsage, "KeyUsage", KeyUsage{{0x86}, 1}),
      sample(p::kCertificatePolicies, "CertificatePolicies", sample_policies()),
      sample(p::kQualifier, "Qualifier", Qualifier{sample_notice()}),
      sample(p::kUserNotice, "UserNotice", sample_notice()),
      sample(p::kPolicyMappings, "PolicyMappings",
             PolicyMappings{{oid_literal("1.2.3.4"), oid_literal("1.2.3.5")}}),
      sample(p::kSubjectAltName, "SubjectAltName", sample_general_names()),
      sample(p::kBasicConstraints, "BasicConstraints",
             BasicConstraints{true, Integer::from_int64(3)}),
      sample(
          p::kNameConstraints, "NameConstraints",
          NameConstraints{
              GeneralSubtrees{{gn<GeneralName::kDnsName>(IA5String{".example.kr"}), std::nullopt,
                               std::nullopt}},
              GeneralSubtrees{{gn<GeneralName::kIpAddress>(OctetString{10, 0, 0, 0, 255, 0, 0, 0}),
                               std::nullopt, std::nullopt}}}),
      sample(p::kPolicyConstraints, "PolicyConstraints",
             PolicyConstraints{Integer::from_int64(0), Integer::from_int64(2)}),
      sample(p::kCRLDistPointsSyntax, "CRLDistPointsSyntax", sample_crldp()),
      sample(p::kInhibitAnyPolicy, "InhibitAnyPolicy", InhibitAnyPolicy::from_int64(5)),
      sample(p::kExtKeyUsageSyntax, "ExtKeyUsageSyntax",
             ExtKeyUsageSyntax{oid_literal("1.3.6.1.5.5.7.3.2"), oid_literal("1.3.6.1.5.5.7.3.4")}),
      sample(
          p::kAuthorityInfoAccessSyntax, "AuthorityInfoAccessSyntax",
          AuthorityInfoAccessSyntax{{oids::kAccessOcsp, uri("http://ocsp.example.kr:8080")},
                                    {oids::kAccessCaIssuers, uri("ldap://dir.example.kr/cn=ca")}}),
      sample(p::kIssuingDistributionPoint, "IssuingDistributionPoint",
             IssuingDistributionPoint{full_name({uri("http://crl.example.kr/1.crl")}), true,
                                      std::nullopt, BitString{{0x60}, 5}, true, std::nullopt}),
      sample(p::kBaseCRLNumber, "BaseCRLNumber", BaseCRLNumber::from_unsigned(filler(20, 0xA0))),
      sample(p::kCRLReason, "CRLReason", CRLReason::from_int64(6)),
      sample(p::kAlgorithmID, "AlgorithmID", alg(oid_literal("1.2.410.200004.1.21"), std::nullopt)),
      sample(p::kX520CommonName, "X520CommonName", utf8("\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99")),
      sample(p::kX520LocalityName, "X520LocalityName", DirectoryString{PrintableString{"Seoul"}}),
      sample(p::kX520StateOrProvinceName, "X520StateOrProvinceName",
             DirectoryString{TeletexString{"Gyeonggi"}}),
      sample(p::kX520OrganizationName, "X520OrganizationName", utf8("Government of Korea")),
      sample(p::kX520OrganizationalUnitName, "X520OrganizationalUnitName",
             DirectoryString{BMPString{std::string("\0X", 2)}}),
      sample(p::kX520Title, "X520Title",
             DirectoryString{UniversalString{std::string("\0\0\0T", 4)}}),
      sample(p::kX520dnQualifier, "X520dnQualifier", X520dnQualifier{"q1"}),
      sample(p::kX520countryName, "X520countryName", X520countryName{"KR"}),
      sample(p::kDomainComponent, "DomainComponent", DomainComponent{"kr"}),
      sample(p::kPkcs9email, "Pkcs9email", Pkcs9email{"hong@example.kr"}),
      sample(p::kName, "Name", sample_name("Hong Gildong")),
      sample(p::kCertificate, "Certificate", sample_certificate()),
      sample(p::kTBSCertificate, "TBSCertificate", sample_tbs()),
      sample(p::kPCaPubs, "PCaPubs", PCaPubs{sample_certificate(), sample_certificate()}),
      sample(p::kCertificateList, "CertificateList", sample_crl()),
      sample(p::kTBSCertList, "TBSCertList", sample_tbs_crl()),
      sample(p::kPrivateKeyInfo, "PrivateKeyInfo", pki),
      sample(
          p::kEncryptedPrivateKeyInfo, "EncryptedPrivateKeyInfo",
          EncryptedPrivateKeyInfo{alg(oid_literal("1.2.840.113549.1.5.13"), any_of(sample_pbes2())),
                                  filler(320, 0x31)}),
      sample(p::kDigestInfo, "DigestInfo", DigestInfo{alg(kSha256), filler(32, 0x61)}),
      sample(p::kPBKDF2Params, "PBKDF2-params", sample_pbkdf2()),
      sample(p::kPBEParameter, "PBEParameter",
             PBEParameter{filler(8, 0x33), Integer::from_int64(1024)}),
      sample(p::kPBES2Params, "PBES2-params", sample_pbes2()),
      sample(p::kEcpkParameters, "EcpkParameters (named)",
             EcpkParameters{Oid(oid_literal("1.3.132.0.8"))}),
      sample(p::kEcpkParameters, "EcpkParameters (explicit)",
             EcpkParameters{sample_ec_parameters()}),
      sample(p::kIETFECPrivateKey, "IETFECPrivateKey", ec),
      sample(p::kRSAESOAEPParams, "RSAES-OAEP-params",
             RSAESOAEPParams{alg(kSha256),
                             alg(oid_literal("1.2.840.113549.1.1.8"), any_of(alg(kSha256))),
                             std::nullopt}),
      sample(p::kSurname, "Surname-WITH-SYNTAX", DirectoryString{PrintableString{"Hong"}}),
      sample(p::kGivenName, "GivenName-WITH-SYNTAX", utf8("Gildong")),
      sample(p::kInitials, "Initials-WITH-SYNTAX", DirectoryString{PrintableString{"GH"}}),
      sample(p::kGenerationQualifier, "GenerationQualifier-WITH-SYNTAX",
             DirectoryString{PrintableString{"III"}}),
      sample(p::kSerialNumber, "SerialNumber-WITH-SYNTAX", X520SerialNumber{"0001"}),
      sample(p::kStreetAddress, "StreetAddress-WITH-SYNTAX", utf8("Sejong-daero 209")),
      sample(p::kBusinessCategory, "BusinessCategory-WITH-SYNTAX",
             DirectoryString{PrintableString{"Bank"}}),
  };
  // The returned vector lives until the loop ends, and the non-const reference lets its elements
  // be moved, not copied.
  for (auto& s : message_samples()) all.push_back(std::move(s));
  return all;
}

}  // namespace asn1_test
