// The printable record on certificates built for one behaviour each: the
// extension texts, the validity of each time type, fields cut at their
// width, the walk stopped by a critical extension, the access URLs, the
// summary with its fingerprint, and the argument checks.
#include "foundation/x509/cert_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env/result.h"
#include "support/toolkit_context.h"
#include "x509_test_util.h"

namespace {

using asn1::GeneralName;
using tk_test::Block;
using x509_test::extension;
using x509_test::OwnerOnly;

// The alternative is chosen by index because the type alone is ambiguous: mail, DNS and URI names
// all hold an IA5String.
template <std::size_t K, class V>
GeneralName name(V value) {
  GeneralName g;
  g.value.emplace<K>(std::move(value));
  return g;
}

// Wraps a value as its complete encoding, tag and length included, for places whose type depends
// on an OID. A failed encode marks the test as failed but still returns.
asn1::Any any_of(const auto& value) {
  asn1::Any a;
  EXPECT_TRUE(asn1::encode(value, a.encoding));
  return a;
}

// The fixture "rsa" with its extensions, validity or signature replaced.
struct Built {
  std::unique_ptr<asn1::Certificate> cert;
  std::vector<uint8_t> der;

  // Each Built decodes its own copy of the fixture, so changes made by one test or loop pass do
  // not reach another.
  Built() {
    const auto fixture = x509_test::fixture_der("rsa");
    cert = asn1::decode<asn1::Certificate>(fixture, "Certificate");
  }
  // Replaces the whole extension list, so a second call drops what the first one set. The version
  // is set to 2, the encoded number of version 3, because extensions belong to version 3
  // certificates; the record then reads "Version 3".
  Built& with(asn1::Extensions list) {
    cert->tbsCertificate.version = asn1::Integer::from_int64(2);
    cert->tbsCertificate.extensions = std::move(list);
    return *this;
  }
  // Encodes the certificate as it stands now, so edits made between two calls take effect. The
  // result points into der and holds until the next call or the end of this object. The signature
  // is not recomputed after an edit; these tests need a certificate that decodes, not one that
  // verifies.
  CSSM_DATA data() {
    der.clear();
    EXPECT_TRUE(asn1::encode(*cert, der));
    return {static_cast<uint32_t>(der.size()), der.data()};
  }
};

// Encodes afresh on each call, which lets a test edit b.cert, call again and compare the new
// record.
int text_info(T_CONTEXT* ctx, Built& b, T_CERT_TEXT_INFO& info) {
  CSSM_DATA d = b.data();
  return T_GetCertTextInfo(ctx, &d, &info);
}

const std::string kHong = "\xc8\xab\xb1\xe6\xb5\xbf";  // Hong Gildong in code page 949
const std::string kHongUtf8 = "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99";

TEST(CertText, ExtensionTexts) {
  auto ctx = tk_test::open_context();
  // Six unused bits leave the top two of 0xC0 (binary 11000000), that is bits 0 and 1. In the text
  // a comma follows the last name as well.
  asn1::KeyUsage usage{{0xC0}, 6};  // digitalSignature, nonRepudiation
  asn1::BasicConstraints ca{asn1::Boolean(true), asn1::Integer::from_int64(0)};
  asn1::ExtKeyUsageSyntax purposes = {asn1::Oid::from_text("1.3.6.1.5.5.7.3.2").value(),
                                      asn1::Oid::from_text("1.2.3.4").value(),
                                      asn1::Oid::from_text("1.3.6.1.5.5.7.3.9").value()};
  // An otherName shows up as the hex of its value's encoding, without its type OID: the UTF8String
  // "x" is tag 0c, length 01 and byte 78, hence "0c0178".
  asn1::OtherName other{asn1::Oid::from_text("1.2.3").value(), any_of(asn1::Utf8String{"x"})};
  asn1::GeneralNames alt = {
      name<GeneralName::kRfc822Name>(asn1::IA5String{"hong@example.kr"}),
      name<GeneralName::kDnsName>(asn1::IA5String{"example.kr"}),
      name<GeneralName::kUri>(asn1::IA5String{"http://example.kr/"}),
      name<GeneralName::kIpAddress>(asn1::OctetString{192, 0, 2, 1}),
      name<GeneralName::kIpAddress>(
          asn1::OctetString{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
      name<GeneralName::kDirectoryName>(
          x509_test::make_name({{{"2.5.4.6", 0x13, "KR"}}, {{"2.5.4.3", 0x0C, kHongUtf8}}})),
      name<GeneralName::kOtherName>(other),
      name<GeneralName::kRegisteredId>(asn1::Oid::from_text("1.2.3.4").value()),
  };
  // The issuer names are given in the reverse order of alt to show that the text follows the list.
  // The serial keeps its leading zero octet, which holds 9F01 positive, so the text is "009f01"
  // and not "9f01".
  asn1::AuthorityKeyIdentifier aki{asn1::OctetString{0xAB, 0x01},
                                   asn1::GeneralNames{alt[1], alt[0]},
                                   asn1::Integer{{0x00, 0x9F, 0x01}}};
  asn1::SubjectKeyIdentifier ski{0x0F, 0xF0};
  Built b;
  b.with({extension(asn1::oids::kKeyUsage, usage, true),
          extension(asn1::oids::kBasicConstraints, ca, true),
          extension(asn1::oids::kExtKeyUsage, purposes),
          extension(asn1::oids::kSubjectAltName, alt),
          extension(asn1::oids::kAuthorityKeyIdentifier, aki),
          extension(asn1::oids::kSubjectKeyIdentifier, ski)});
  T_CERT_TEXT_INFO info{};
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  EXPECT_STREQ(info.version, "Version 3");
  EXPECT_STREQ(info.serialNumber, "02");
  EXPECT_STREQ(info.signatureAlgorithm, "sha1WithRSAEncryption");
  EXPECT_STREQ(info.keyAlgorithm, "rsaEncryption");
  EXPECT_STREQ(info.subject, "cn=RSA,o=Corp,c=KR");
  EXPECT_STREQ(info.keyUsage, "digitalSignature,nonRepudiation,");
  EXPECT_STREQ(info.basicConstraints,
               "\xc1\xd6\xc3\xbc\xc1\xbe\xb7\xf9=CA, \xb0\xe6\xb7\xce\xb1\xe6\xc0\xcc "
               "\xc1\xa6\xc7\xd1=0");
  EXPECT_STREQ(info.extKeyUsage, "id-kp-clientAuth,id_kp_OCSPSigning");
  // A comma follows each name that is written, the last one too. IPv6 groups lose leading zeros
  // (0d b8 becomes DB8), but a run of zero groups is not shortened to "::". The directory name is
  // built with C first and printed with cn first, in code page 949. The registered ID at the end
  // of the list adds nothing, not even a comma.
  EXPECT_EQ(std::string(info.subjectAltName),
            "hong@example.kr,example.kr,http://example.kr/,192.0.2.1,2001:DB8:0:0:0:0:0:1,"
            "cn=" +
                kHong + ",c=KR,0c0178,");
  EXPECT_STREQ(info.authorityKeyId, "ab01");
  EXPECT_STREQ(info.authorityCertIssuer, "example.kr,hong@example.kr,");
  EXPECT_STREQ(info.authorityCertSerial, "009f01");
  EXPECT_STREQ(info.subjectKeyId, "0ff0");

  // Validation's form of the names: mail, DNS and directory names only.
  OwnerOnly vctx(ctx.get());
  T_ASN1_WORLD world;
  // The world copied here serves the direct call below and is released after it.
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  const asn1::Extension san = extension(asn1::oids::kSubjectAltName, alt);
  char text[T_CERT_ALT_NAME_FIELD];
  ASSERT_EQ(T_GetSubjectAltNameText(vctx.get(), &world, &san, text), 0);
  // Skipped kinds still leave their comma: the URI and the two addresses make three after the DNS
  // name's own, and the otherName makes one more at the end. The registered ID again leaves none,
  // so positions in this text do not map one to one onto the list.
  EXPECT_EQ(std::string(text), "hong@example.kr,example.kr,,,,cn=" + kHong + ",c=KR,,");
  T_ReleaseAsn1World(ctx.get(), &world);
}

TEST(CertText, BasicConstraintsAndKeyUsageForms) {
  auto ctx = tk_test::open_context();
  const std::string subject = "\xc1\xd6\xc3\xbc\xc1\xbe\xb7\xf9=";
  const std::string limit = ", \xb0\xe6\xb7\xce\xb1\xe6\xc0\xcc \xc1\xa6\xc7\xd1=";
  // An absent cA and an explicit false give the same text. The path length part appears whenever a
  // length is present, even beside cA false, as in the third case. Without a length, a CA gets
  // that part with a fixed text in place of the number, while a non-CA gets no such part.
  struct Case {
    asn1::BasicConstraints value;
    std::string text;
  } cases[] = {
      {{asn1::Boolean(true), std::nullopt}, subject + "CA" + limit + "\xbe\xf8\xbd\xbf"},
      {{std::nullopt, std::nullopt}, subject + "\xb0\xa1\xc0\xd4\xc0\xda \xc0\xce\xc1\xf5\xbc\xad"},
      {{asn1::Boolean(false), asn1::Integer::from_int64(3)},
       subject + "\xb0\xa1\xc0\xd4\xc0\xda \xc0\xce\xc1\xf5\xbc\xad" + limit + "3"},
  };
  for (const Case& c : cases) {
    Built b;
    // The key usage here has eight bits and none of them set. That yields a fixed sentence in the
    // field instead of an empty text, whatever the basic constraints are.
    b.with({extension(asn1::oids::kBasicConstraints, c.value),
            extension(asn1::oids::kKeyUsage, asn1::KeyUsage{{0x00}, 0})});
    T_CERT_TEXT_INFO info{};
    ASSERT_EQ(text_info(ctx.get(), b, info), 0);
    EXPECT_EQ(std::string(info.basicConstraints), c.text);
    EXPECT_STREQ(info.keyUsage,
                 "\xc5\xb0 \xbb\xe7\xbf\xeb\xc0\xc7 \xc1\xa4\xba\xb8\xb0\xa1 "
                 "\xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.");
  }
}

TEST(CertText, PoliciesWithTheirQualifiers) {
  auto ctx = tk_test::open_context();
  auto qualifier = [](const asn1::OidLiteral& id, const asn1::Any& value) {
    return asn1::PolicyQualifierInfo{id, value};
  };
  asn1::UserNotice bmp_notice{std::nullopt, asn1::DisplayText{}};
  // Three UTF-16 units, high byte first, in six bytes. The notice is expected as kHong, so the
  // text is converted to code page 949 on its way into the record.
  bmp_notice.explicitText->value.emplace<asn1::DisplayText::kBmpString>(
      asn1::BMPString{std::string("\xd6\x4d\xae\x38\xb3\xd9", 6)});  // Hong Gildong
  asn1::UserNotice utf8_notice{std::nullopt, asn1::DisplayText{}};
  utf8_notice.explicitText->value.emplace<asn1::DisplayText::kUtf8String>(
      asn1::Utf8String{"Notice"});
  asn1::CertificatePolicies policies = {
      {asn1::Oid::from_text("1.2.410.200004.5.1.1.7").value(),
       asn1::SequenceOf<asn1::PolicyQualifierInfo>{
           qualifier(asn1::oids::kQualifierCps, any_of(asn1::IA5String{"http://a/cps"})),
           // A CPS qualifier that holds a user notice is read as one.
           qualifier(asn1::oids::kQualifierCps, any_of(bmp_notice))}},
      {asn1::oids::kAnyPolicy,
       asn1::SequenceOf<asn1::PolicyQualifierInfo>{
           qualifier(asn1::oids::kQualifierUserNotice, any_of(utf8_notice)),
           qualifier(asn1::oids::kQualifierCps, any_of(asn1::IA5String{"http://b"}))}},
  };
  Built b;
  b.with({extension(asn1::oids::kCertificatePolicies, policies)});
  T_CERT_TEXT_INFO info{};
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  // Identifiers are joined with commas between them and none at the end, unlike the alternative
  // names. URIs and notices of both policies run together in one field each, so the record does
  // not tell which policy a URI came from.
  EXPECT_STREQ(info.policyIds, "1.2.410.200004.5.1.1.7,2.5.29.32.0");
  EXPECT_STREQ(info.cpsUris, "http://a/cps,http://b");
  EXPECT_EQ(std::string(info.userNotices), kHong + ",Notice");

  OwnerOnly vctx(ctx.get());
  T_ASN1_WORLD world;
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  char ids[T_CERT_POLICY_FIELD];
  const asn1::Extension ext = extension(asn1::oids::kCertificatePolicies, policies);
  ASSERT_EQ(TI_PolicyExtToOidText(vctx.get(), &world, &ext, ids), 0);
  EXPECT_STREQ(ids, "1.2.410.200004.5.1.1.7,2.5.29.32.0");
  // The descriptor takes a non-const pointer and ext is const, so the value is copied first. This
  // second function gets the extension's value alone, without its OID and critical flag, and must
  // give the same text.
  std::vector<uint8_t> value(ext.extnValue);
  CSSM_DATA data{static_cast<uint32_t>(value.size()), value.data()};
  ASSERT_EQ(TI_PolicyDataToOidText(vctx.get(), &world, &data, ids), 0);
  EXPECT_STREQ(ids, "1.2.410.200004.5.1.1.7,2.5.29.32.0");
  T_ReleaseAsn1World(ctx.get(), &world);

  // A qualifier that does not decode stops the walk.
  policies[1].policyQualifiers->at(0).qualifier = asn1::Any{{0x04, 0x00}};
  // The replaced qualifier is the user notice of the second policy: an empty OCTET STRING (04 00)
  // now stands where a SEQUENCE is expected. One bad qualifier fails the whole record, although
  // the first policy is still well formed.
  b.with({extension(asn1::oids::kCertificatePolicies, policies)});
  EXPECT_EQ(text_info(ctx.get(), b, info), T_ERR_CERT_EXTENSIONS);
}

TEST(CertText, ValidityByTimeType) {
  auto ctx = tk_test::open_context();
  Built b;
  // A reference into the certificate: later edits through it reach the next text_info call, which
  // encodes again.
  auto& validity = b.cert->tbsCertificate.validity;
  validity.notBefore.value.emplace<asn1::Time::kUtcTime>(asn1::UTCTime{"240301000000Z"});
  validity.notAfter.value.emplace<asn1::Time::kGeneralTime>(
      asn1::GeneralizedTime{"20501231150000Z"});
  T_CERT_TEXT_INFO info{};
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  // Times in the certificate are UTC and are printed nine hours later. 2050-12-31 15:00 plus nine
  // hours is midnight, so the carry runs through day, month and year to 2051-01-01.
  EXPECT_STREQ(info.validityStart, "2024-03-01 09:00:00");
  EXPECT_STREQ(info.validityEnd, "2051-01-01 00:00:00");

  // Two-digit year 50 is 1950 at either end (a later year is a
  // GeneralizedTime); 49 is 2049, shifted like every other time.
  validity.notBefore.value.emplace<asn1::Time::kUtcTime>(asn1::UTCTime{"500101000000Z"});
  validity.notAfter.value.emplace<asn1::Time::kUtcTime>(asn1::UTCTime{"500101000000Z"});
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  EXPECT_STREQ(info.validityStart, "1950-01-01 09:00:00");
  EXPECT_STREQ(info.validityEnd, "1950-01-01 09:00:00");
  // 49 is read as 2049, and 2049-12-31 15:00 UTC moves into 2050 after the shift.
  validity.notAfter.value.emplace<asn1::Time::kUtcTime>(asn1::UTCTime{"491231150000Z"});
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  EXPECT_STREQ(info.validityEnd, "2050-01-01 00:00:00");
}

TEST(CertText, LongValuesAreCutAtTheirField) {
  auto ctx = tk_test::open_context();
  Built b;
  // 600 octets would need 1200 hex digits; the field keeps the first 256 octets, 512 digits.
  b.cert->signature.bytes.assign(600, 0xA5);
  b.cert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.bytes.assign(1500, 0x5A);
  // Just the algorithm inside the signed part is changed, and the text follows it, so the record
  // is read from that field and not from the outer signatureAlgorithm. The unnamed OID is printed
  // in dotted form and cut after 29 characters, in the middle of a number.
  b.cert->tbsCertificate.signature.algorithm =
      asn1::Oid::from_text("1.2.840.10045.4.3.2.1234567890.1234567890").value();
  std::string korean_dns;
  for (int i = 0; i < 300; ++i) korean_dns += "\xb0\xa1";  // 600 bytes of double-byte text
  korean_dns = "xy" + korean_dns;                          // and two bytes before them
  b.with({extension(asn1::oids::kSubjectAltName,
                    asn1::GeneralNames{name<GeneralName::kDnsName>(asn1::IA5String{korean_dns})})});
  T_CERT_TEXT_INFO info;
  // The fill makes leftovers visible: a field that a successful call did not write or clear would
  // still start with 'z'.
  std::memset(&info, 'z', sizeof info);
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  std::string signature_hex;
  for (int i = 0; i < 256; ++i) signature_hex += "a5";
  EXPECT_EQ(std::string(info.signature), signature_hex) << "256 of the 600 octets";
  // The key's 1500 octets would need 3000 digits. The text stops at 2046, which is 1023 whole
  // octets.
  EXPECT_EQ(std::strlen(info.publicKey), 2046u);
  EXPECT_EQ(std::string(info.signatureAlgorithm), std::string("1.2.840.10045.4.3.2.123456789"));
  // 510 bytes are "xy" and 254 double-byte characters. One byte more would be the first half of
  // the next character.
  EXPECT_EQ(std::strlen(info.subjectAltName), 510u) << "a double-byte character is not split";
  EXPECT_EQ(info.caIssuersUrl[0], '\0') << "fields left empty are zero";
}

TEST(CertText, UnknownCriticalExtensionStopsTheRecord) {
  auto ctx = tk_test::open_context();
  const auto unknown = asn1::oid_literal("1.2.3.4.5");
  Built b;
  b.with({extension(unknown, asn1::Null{}, true)});
  T_CERT_TEXT_INFO info;
  std::memset(&info, 'z', sizeof info);
  EXPECT_EQ(text_info(ctx.get(), b, info), T_ERR_CERT_EXTENSIONS);
  EXPECT_EQ(ctx->lastError, T_ERR_CERT_EXTENSIONS);
  EXPECT_EQ(info.version[0], 'z') << "the caller's record is left untouched";

  // Three extensions that do not stop the walk: an unknown one that is not critical, critical name
  // constraints with NULL content, and basic constraints that do not decode, whose field just
  // stays empty.
  b.with({extension(unknown, asn1::Null{}, false),
          extension(asn1::oids::kNameConstraints, asn1::Null{}, true),
          extension(asn1::oids::kBasicConstraints, asn1::Null{}, true)});  // does not decode
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  EXPECT_STREQ(info.basicConstraints, "");

  // Key usage is stricter than basic constraints: content that does not decode fails the record
  // even when the extension is not critical.
  b.with({extension(asn1::oids::kKeyUsage, asn1::Null{})});
  EXPECT_EQ(text_info(ctx.get(), b, info), T_ERR_CERT_EXTENSIONS);
}

TEST(CertText, AccessUrls) {
  auto ctx = tk_test::open_context();
  auto access = [](const asn1::OidLiteral& method, GeneralName location) {
    return asn1::AccessDescription{method, std::move(location)};
  };
  const auto ocsp = asn1::oids::kAccessOcsp;
  const auto issuers = asn1::oids::kAccessCaIssuers;
  const GeneralName uri = name<GeneralName::kUri>(asn1::IA5String{"http://ocsp.example.kr"});
  const GeneralName dir =
      name<GeneralName::kDirectoryName>(x509_test::make_name({{{"2.5.4.3", 0x13, "CA"}}}));
  const GeneralName ip = name<GeneralName::kIpAddress>(asn1::OctetString{10, 0, 0, 1});
  // A result of -1 means that no URL was found, but the output may still hold the bare prefix, as
  // in the third case, so callers have to go by the return code. An address location is accepted
  // as well and printed in dotted form after "URL=".
  struct Case {
    asn1::AuthorityInfoAccessSyntax value;
    int kind;
    int rc;
    const char* text;
  } cases[] = {
      {{access(ocsp, uri)}, T_AIA_OCSP, 0, "URL=http://ocsp.example.kr"},
      {{access(ocsp, uri)}, T_AIA_CA_ISSUERS, -1, ""},
      {{access(issuers, dir), access(issuers, uri)}, 7, -1, "URL="},
      {{access(ocsp, ip)}, T_AIA_OCSP, 0, "URL=10.0.0.1"},
  };
  T_ASN1_WORLD world;
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  for (const Case& c : cases) {
    const asn1::Extension ext = extension(asn1::oids::kAuthorityInfoAccess, c.value);
    // Starts with junk so that the case expecting an empty text proves that the buffer is reset
    // even when nothing is found.
    char out[T_CERT_URL_FIELD] = "junk";
    // An arbitrary value that has to survive both the found and the not found case.
    ctx->lastError = 5;
    EXPECT_EQ(T_GetAiaUrl(ctx.get(), &world, &ext, c.kind, out), c.rc) << c.text;
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(ctx->lastError, 5) << "stores nothing";
  }
  // NULL in place of the SEQUENCE. Unlike a missing URL, a decode failure has its own code and
  // leaves a detail text in the context.
  const asn1::Extension bad = extension(asn1::oids::kAuthorityInfoAccess, asn1::Null{});
  char out[T_CERT_URL_FIELD];
  EXPECT_EQ(T_GetAiaUrl(ctx.get(), &world, &bad, T_AIA_OCSP, out), T_ERR_ASN1_DECODE);
  EXPECT_NE(ctx->detailText[0], '\0');
  const asn1::Extension long_uri =
      extension(asn1::oids::kAuthorityInfoAccess,
                asn1::AuthorityInfoAccessSyntax{access(
                    ocsp, name<GeneralName::kUri>(asn1::IA5String{std::string(2000, 'u')}))});
  EXPECT_EQ(T_GetAiaUrl(ctx.get(), &world, &long_uri, T_AIA_OCSP, out), 0);
  // Cutting is not an error: the call returns 0 with the buffer full up to its terminator. The
  // prefix takes four of those characters, so fewer are left for the URI itself.
  EXPECT_EQ(std::strlen(out), T_CERT_URL_FIELD - 1);
  T_ReleaseAsn1World(ctx.get(), &world);

  // In the record: only an OCSP description.
  Built b;
  b.with({extension(asn1::oids::kAuthorityInfoAccess,
                    asn1::AuthorityInfoAccessSyntax{access(ocsp, uri)})});
  T_CERT_TEXT_INFO info{};
  ASSERT_EQ(text_info(ctx.get(), b, info), 0);
  EXPECT_STREQ(info.ocspUrl, "URL=http://ocsp.example.kr");
  EXPECT_STREQ(info.caIssuersUrl, "");
}

TEST(CertText, SummaryWithTheFingerprintOfTheDer) {
  auto ctx = tk_test::open_context();
  // openssl x509 -in tests/data/x509/certs/rsa.pem -noout -fingerprint -sha1
  const std::string fingerprint = "C17B BF50 42EF F85F A22D 6130 A6A1 854E 0AEE E916 ";
  // The fingerprint is printed as ten groups of four hex digits, with a space after the last group
  // too, and no line break ends the text.
  const std::string expected =
      "\xc1\xd6      \xc3\xbc : cn=RSA,o=Corp,c=KR\n"
      "\xb9\xdf  \xb1\xde  \xc0\xda : cn=RSA,o=Corp,c=KR\n"
      "\xc0\xaf\xc8\xbf\xb1\xe2\xb0\xa3 : 2026-12-17 18:26:04 \xbf\xa1\xbc\xad 2036-12-14 "
      "18:26:04\n"
      "\xc0\xcf\xb7\xc3\xb9\xf8\xc8\xa3 : 02\n"
      "\xc0\xfc\xc0\xda\xbc\xad\xb8\xed\xb0\xcb\xc1\xf5\xc5\xb0 \xc7\xd8\xbd\xac(sha1) : " +
      fingerprint;
  std::vector<uint8_t> der = x509_test::fixture_der("rsa");
  std::string b64 = x509_test::fixture_base64("rsa");
  CSSM_DATA inputs[] = {
      {static_cast<uint32_t>(der.size()), der.data()},
      {static_cast<uint32_t>(b64.size()), reinterpret_cast<uint8_t*>(b64.data())},
  };
  // Both forms must give the same text. As the fingerprint is that of the DER, base64 input has to
  // be decoded before it is hashed.
  for (CSSM_DATA& in : inputs) {
    char* text = nullptr;
    ASSERT_EQ(T_MakeCertSummaryText(ctx.get(), &in, &text), 0);
    // The text is copied into a string within this statement, because the temporary Block lives
    // just until its end.
    EXPECT_EQ(std::string(Block(text).get()), expected);
  }
}

TEST(CertText, Arguments) {
  auto ctx = tk_test::open_context();
  std::vector<uint8_t> der = x509_test::fixture_der("rsa");
  CSSM_DATA good{static_cast<uint32_t>(der.size()), der.data()};
  // The pointer is valid and the length is zero, so it is the length that gets this input refused.
  CSSM_DATA empty{0, der.data()};
  // A SEQUENCE of length 1 whose single content byte starts an element without a length, so
  // decoding fails inside it.
  uint8_t junk[] = {0x30, 0x01, 0x00};
  CSSM_DATA bad{sizeof junk, junk};
  T_CERT_TEXT_INFO info{};
  char* text = nullptr;
  EXPECT_EQ(T_GetCertTextInfo(nullptr, &good, &info), T_ERR_CERT_NO_CONTEXT);
  EXPECT_EQ(T_MakeCertSummaryText(nullptr, &good, &text), T_ERR_CERT_NO_CONTEXT);
  EXPECT_EQ(T_GetCertTextInfo(ctx.get(), nullptr, &info), T_ERR_CERT_INPUT);
  EXPECT_EQ(T_GetCertTextInfo(ctx.get(), &empty, &info), T_ERR_CERT_INPUT);
  EXPECT_EQ(T_MakeCertSummaryText(ctx.get(), &empty, &text), T_ERR_CERT_INPUT);
  EXPECT_EQ(ctx->lastError, T_ERR_CERT_INPUT);
  EXPECT_EQ(T_GetCertTextInfo(ctx.get(), &bad, &info), T_ERR_CERT_DECODE);
  EXPECT_EQ(T_MakeCertSummaryText(ctx.get(), &bad, &text), T_ERR_CERT_DECODE);
  // A failed call leaves the output pointer null, so there is nothing to release.
  EXPECT_EQ(text, nullptr);
  const asn1::Extension ext = extension(asn1::oids::kKeyUsage, asn1::KeyUsage{{0x80}, 7});
  char field[300];
  // The world is null here as well, yet the missing context decides the result, so the context is
  // checked first.
  EXPECT_EQ(TI_KeyUsageToText(nullptr, nullptr, &ext, field), T_ERR_CERT_NO_CONTEXT);
  OwnerOnly vctx(ctx.get());
  EXPECT_EQ(TI_KeyUsageToText(vctx.get(), nullptr, nullptr, field), T_ERR_CERT_INPUT);
}

}  // namespace
