// Field accessors: DN texts of decoded and encoded certificates, extension
// look-up and critical count, the key identifier, distribution point and
// CRL number decoders, certificate policies and the CRL distribution point
// text, and the small number conversions.
#include "foundation/x509/cert_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/x509/verify_context.h"
#include "support/toolkit_context.h"
#include "x509_test_util.h"

namespace {

using tk_test::Block;
using x509_test::extension;
using x509_test::OwnerOnly;

// A test certificate in both forms, encoded and decoded. The DER is declared first because cert is
// decoded from it, and members are initialized in that order. The accessors dereference without
// checks, so the named fixture must decode.
struct Fixture {
  std::vector<uint8_t> der;
  std::unique_ptr<asn1::Certificate> cert;

  explicit Fixture(const std::string& name)
      : der(x509_test::fixture_der(name)), cert(asn1::decode<asn1::Certificate>(der, "x")) {}
  const asn1::TBSCertificate& tbs() const { return cert->tbsCertificate; }
  // Requires a certificate with extensions. The pointer leads into cert and is good only while the
  // Fixture lives.
  const asn1::Extensions* extensions() const { return &*cert->tbsCertificate.extensions; }
  // Refers to the stored DER without copying it; the cast is needed for the non-const pointer in
  // CSSM_DATA.
  CSSM_DATA data() const {
    return {static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
  }
};

// Takes a std::string so that a name can also contain a NUL byte, which one of the area tests
// uses.
asn1::GeneralName uri(const std::string& text) {
  asn1::GeneralName g;
  g.value.emplace<asn1::GeneralName::kUri>(asn1::IA5String{text});
  return g;
}

// A cRLDistributionPoints extension of one point per list of names.
asn1::Extension crl_dps(const std::vector<std::vector<asn1::GeneralName>>& points) {
  asn1::CRLDistPointsSyntax dps;
  for (const auto& names : points) {
    asn1::DistributionPointName dpn;
    dpn.value.emplace<asn1::DistributionPointName::kFullName>(names.begin(), names.end());
    // The two optional parts of a point, its reasons and CRL issuer, stay absent.
    dps.push_back({dpn, std::nullopt, std::nullopt});
  }
  return extension(asn1::oids::kCrlDistributionPoints, dps);
}

// The same names are read by two routes: from a decoded certificate with the verify context, and
// from DER or base64 with the plain context. Both must produce identical text.
TEST(CertDn, DecodedAndEncodedCertificates) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  const Fixture f("bmp");
  char* text = nullptr;
  ASSERT_EQ(T_GetSubjectDNText(vctx.get(), &f.tbs(), &text), 0);
  // The Korean parts are expected in two bytes per character, as in EUC-KR. The temporary Block
  // lives until the comparison is done, after which text can take the next result.
  EXPECT_STREQ(Block(text).get(), "cn=\xc8\xab\xb1\xe6\xb5\xbf,ou=\xb0\xb3\xb9\xdf,o=Corp,c=KR");
  ASSERT_EQ(T_GetIssuerDNText(vctx.get(), &f.tbs(), &text), 0);
  // Kept in a named Block because the later comparisons still need this text.
  Block issuer(text);

  CSSM_DATA der = f.data();
  ASSERT_EQ(T_GetCertIssuerDN(ctx.get(), &der, &text), 0);
  EXPECT_STREQ(Block(text).get(), issuer.get());
  std::string b64 = x509_test::fixture_base64("bmp");
  CSSM_DATA b64_data{static_cast<uint32_t>(b64.size()), reinterpret_cast<uint8_t*>(b64.data())};
  ASSERT_EQ(T_GetCertSubjectDN(ctx.get(), &b64_data, &text), 0);
  EXPECT_STREQ(Block(text).get(), issuer.get());  // self-issued
}

TEST(CertDn, Failures) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  uint8_t junk[] = {0x30, 0x01, 0x00};
  CSSM_DATA bad{sizeof junk, junk};
  char* text = nullptr;
  EXPECT_EQ(T_GetCertSubjectDN(ctx.get(), &bad, &text), T_ERR_CERT_DECODE);
  // For the same bad input the issuer call returns a bare -1 while the subject call returns the
  // code itself. In the issuer's case the reason has to be read from lastError.
  EXPECT_EQ(T_GetCertIssuerDN(ctx.get(), &bad, &text), -1);
  EXPECT_EQ(ctx->lastError, T_ERR_CERT_DECODE);
  EXPECT_EQ(T_GetCertSubjectDN(ctx.get(), nullptr, &text), T_ERR_CERT_INPUT);
  EXPECT_EQ(T_GetCertSubjectDN(nullptr, &bad, &text), T_ERR_CERT_NO_CONTEXT);
  EXPECT_EQ(T_GetSubjectDNText(nullptr, nullptr, &text), T_ERR_CERT_NO_CONTEXT);
  EXPECT_EQ(T_GetSubjectDNText(vctx.get(), nullptr, &text), T_ERR_CERT_INPUT);
  // A name that does not format.
  Fixture f("rsa");
  // Swaps the value of the first issuer attribute for a one-letter IA5String. The change is made
  // in the decoded form only; f.der keeps the original name.
  f.cert->tbsCertificate.issuer.rdnSequence[0][0].value.encoding = {0x16, 0x01, 'K'};
  EXPECT_EQ(T_GetIssuerDNText(vctx.get(), &f.tbs(), &text), T_ERR_NAME_FORMAT);
  EXPECT_EQ(ctx->lastError, T_ERR_NAME_FORMAT);
  // A failed call hands out no buffer, so there is nothing to free.
  EXPECT_EQ(text, nullptr);
}

TEST(Extensions, FindAndCountCritical) {
  const Fixture f("fields");
  const ObjectID policies = TI_OidView(asn1::oids::kCertificatePolicies);
  // The result points into the list that was passed in, so it is not freed and must not outlive
  // that list.
  const asn1::Extension* e = T_FindExtension(nullptr, f.extensions(), &policies);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->extnID, asn1::oids::kCertificatePolicies);
  const ObjectID absent = TI_OidView(asn1::oids::kPolicyMappings);
  EXPECT_EQ(T_FindExtension(nullptr, f.extensions(), &absent), nullptr);
  EXPECT_EQ(T_FindExtension(nullptr, nullptr, &absent), nullptr);
  EXPECT_EQ(T_CountCriticalExtensions(nullptr, f.extensions()), 2);  // basic constraints, key usage

  // Works on a copy because the fixture is const.
  asn1::Extensions list = *f.extensions();
  // Counting goes by the value, not by the presence of the field: an explicit FALSE leaves the
  // count at 2, while setting the next entry to TRUE raises it to 3.
  list[0].critical = asn1::Boolean(false);  // written out, yet not critical
  EXPECT_EQ(T_CountCriticalExtensions(nullptr, &list), 2);
  list[1].critical = asn1::Boolean(true);
  EXPECT_EQ(T_CountCriticalExtensions(nullptr, &list), 3);
  EXPECT_EQ(T_CountCriticalExtensions(nullptr, nullptr), 0);
}

// The decoded identifiers belong to the caller. They are freed with T_FreeAsn1Value, which needs a
// world and the PDU number matching the type.
TEST(Extensions, KeyIdentifiers) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  const Fixture f("fields");
  asn1::SubjectKeyIdentifier* ski = T_GetSubjectKeyId(vctx.get(), f.extensions());
  asn1::AuthorityKeyIdentifier* aki = T_GetAuthorityKeyId(vctx.get(), f.extensions());
  ASSERT_NE(ski, nullptr);
  ASSERT_NE(aki, nullptr);
  EXPECT_EQ(ski->size(), 20u);
  EXPECT_EQ(aki->keyIdentifier, *ski);  // self-signed
  EXPECT_TRUE(aki->authorityCertSerialNumber.has_value());
  T_ASN1_WORLD world;
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  T_FreeAsn1Value(ctx.get(), &world, asn1::pdu::kSubjectKeyIdentifier, ski);
  T_FreeAsn1Value(ctx.get(), &world, asn1::pdu::kAuthorityKeyIdentifier, aki);
  T_ReleaseAsn1World(ctx.get(), &world);

  const asn1::Extensions without_ski = {f.extensions()->at(1)};
  // The list above relies on the extension order in the fixture, so the test stops if that entry
  // is a different one.
  ASSERT_EQ(without_ski[0].extnID, asn1::oids::kAuthorityKeyIdentifier);
  // An absent extension gives null without touching lastError, while a missing list gives null and
  // stores T_ERR_CERT_INPUT. To tell the two apart, callers must set lastError before the call.
  ctx->lastError = 7;
  EXPECT_EQ(T_GetSubjectKeyId(vctx.get(), &without_ski), nullptr);
  EXPECT_EQ(ctx->lastError, 7);
  EXPECT_EQ(T_GetSubjectKeyId(vctx.get(), nullptr), nullptr);
  EXPECT_EQ(ctx->lastError, T_ERR_CERT_INPUT);
  EXPECT_EQ(T_GetSubjectKeyId(nullptr, f.extensions()), nullptr);
}

TEST(Extensions, CrlIssuingPointAndNumber) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  asn1::IssuingDistributionPoint idp;
  idp.onlyContainsUserCerts = asn1::Boolean(true);
  // Built by hand from values known in advance, so that the decoded results can be compared with
  // 4660 and idp.
  asn1::Extensions list = {extension(asn1::oids::kCrlNumber, asn1::Integer::from_int64(4660)),
                           extension(asn1::oids::kIssuingDistributionPoint, idp, true)};
  asn1::BaseCRLNumber* number = T_GetCRLNumber(vctx.get(), &list);
  asn1::IssuingDistributionPoint* point = T_GetIssuingDistPoint(vctx.get(), &list);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(number->to_int64(), 4660);
  EXPECT_EQ(*point, idp);
  T_ASN1_WORLD world;
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  T_FreeAsn1Value(ctx.get(), &world, asn1::pdu::kBaseCRLNumber, number);
  T_FreeAsn1Value(ctx.get(), &world, asn1::pdu::kIssuingDistributionPoint, point);
  T_ReleaseAsn1World(ctx.get(), &world);

  // A value that does not decode: null, the diagnostic kept.
  list[0].extnValue = {0x04, 0x01, 0x00};
  // Cleared first, so that a text found afterwards must come from this call.
  ctx->detailText[0] = '\0';
  EXPECT_EQ(T_GetCRLNumber(vctx.get(), &list), nullptr);
  EXPECT_NE(std::string(ctx->detailText), "");
}

TEST(Policies, SetFilledAndRefilled) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  const Fixture f("fields");
  const ObjectID id = TI_OidView(asn1::oids::kCertificatePolicies);
  const asn1::Extension* e = T_FindExtension(vctx.get(), f.extensions(), &id);
  ASSERT_NE(e, nullptr);
  // The set has to start out zeroed, because filling it frees whatever list it already holds.
  T_POLICY_SET set{0, 0, nullptr};
  for (int round = 0; round < 2; ++round) {  // the second frees the first list
    ASSERT_EQ(T_GetCertPolicies(vctx.get(), e, &set), 0);
    EXPECT_EQ(set.count, 2);
    // anyPolicy is a flag, yet its OID 2.5.29.32.0 also stays in the list and is included in the
    // count of 2.
    EXPECT_EQ(set.anyPolicy, 1);
    ASSERT_NE(set.list, nullptr);
    ASSERT_NE(set.list->next, nullptr);
    EXPECT_EQ(TI_OidOf(*set.list->oid).text(), "1.2.410.200004.5.2.1.2");
    EXPECT_EQ(TI_OidOf(*set.list->next->oid).text(), "2.5.29.32.0");
    EXPECT_EQ(set.list->next->next, nullptr);
  }
  // Without anyPolicy; an undecodable value leaves the set as it was.
  asn1::CertificatePolicies one = {{*asn1::Oid::from_text("1.2.3.4"), std::nullopt}};
  const asn1::Extension single = extension(asn1::oids::kCertificatePolicies, one);
  asn1::Extension broken = single;
  uint8_t* value = broken.extnValue.mutable_data();
  value[broken.extnValue.size() - 1] ^= 0x7F;
  // The encoded value is nine bytes, 30 07 and seven more. A length byte of 7F claims 127 content
  // bytes, far more than there are, so decoding must fail.
  value[1] = 0x7F;
  EXPECT_EQ(T_GetCertPolicies(vctx.get(), &broken, &set), T_ERR_ASN1_DECODE);
  // Still the count from the rounds above: the old list is given up only once the new value has
  // decoded.
  EXPECT_EQ(set.count, 2);
  ASSERT_EQ(T_GetCertPolicies(vctx.get(), &single, &set), 0);
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.anyPolicy, 0);
  EXPECT_EQ(T_GetCertPolicies(vctx.get(), nullptr, &set), T_ERR_CERT_INPUT);
  EXPECT_EQ(T_GetCertPolicies(nullptr, &single, &set), T_ERR_CERT_NO_CONTEXT);
  EXPECT_EQ(T_FreeOidList(nullptr, set.list), -1);
  // The last list is the caller's to free, through the context that owns the verify context. A
  // null list is accepted.
  EXPECT_EQ(T_FreeOidList(TI_VerifyOwner(vctx.get()), set.list), 0);
  EXPECT_EQ(T_FreeOidList(TI_VerifyOwner(vctx.get()), nullptr), 0);
}

// The URIs of all points are joined by '/', in order. As '/' also occurs inside the URIs, the text
// cannot be split back at that character alone. Commas within a URI appear as %2C.
TEST(CrlDistributionPoints, TextOfEveryUri) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  const Fixture f("fields");
  const std::string expected =
      "ldap://dir.example.kr:389/cn=dp1p1%2Cou=crl%2Co=Corp%2Cc=KR/http://crl.example.kr/dp1.crl/"
      "ldap://dir.example.kr:389/cn=dp2p1%2Cou=crl%2Co=Corp%2Cc=KR/http://crl.example.kr/dp2.crl";
  char* text = nullptr;
  CSSM_DATA der = f.data();
  ASSERT_EQ(T_GetCRLDPFromCert(vctx.get(), &der, &text), 0);
  EXPECT_EQ(std::string(Block(text).get()), expected);
  // Handed over without preparation and not released here, unlike the world for TI_CRLDPToText,
  // which comes from T_CopyAsn1World.
  T_ASN1_WORLD area;
  ASSERT_EQ(T_GetCRLDPFromDecodedCert(vctx.get(), &area, &f.tbs(), &text), 0);
  EXPECT_EQ(std::string(Block(text).get()), expected);

  for (const char* name : {"dirname_dp", "bmp"}) {
    const Fixture none(name);
    CSSM_DATA d = none.data();
    // Both routes report a certificate that yields no URI with the same code, which is distinct
    // from the decoding error further down.
    EXPECT_EQ(T_GetCRLDPFromCert(vctx.get(), &d, &text), T_ERR_NO_CRL_DP) << name;
    EXPECT_EQ(T_GetCRLDPFromDecodedCert(vctx.get(), &area, &none.tbs(), &text), T_ERR_NO_CRL_DP);
  }
  uint8_t junk[] = {0x30, 0x00};
  CSSM_DATA bad{sizeof junk, junk};
  EXPECT_EQ(T_GetCRLDPFromCert(vctx.get(), &bad, &text), T_ERR_CERT_DECODE);
  EXPECT_EQ(T_GetCRLDPFromCert(nullptr, &bad, &text), T_ERR_CERT_NO_CONTEXT);
}

// Two limits apply. A single URI may have 511 characters, and the joined text 2047: four URIs of
// 511 plus three separators are 2044 + 3 = 2047 and fit, while a further "/e" would make 2049 and
// fails.
TEST(CrlDistributionPoints, AreasAreNeverOverrun) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  T_ASN1_WORLD world;
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  char area[T_CRL_DP_TEXT_AREA];
  const struct {
    asn1::Extension ext;
    int rc;
    // Expected length of the text. It is 0 on failure, so no partial list is left, and 1 for a URI
    // with an embedded NUL, which ends the text at "a".
    std::size_t length;
  } cases[] = {
      {crl_dps({{uri(std::string(511, 'u'))}}), 0, 511},
      {crl_dps({{uri(std::string(512, 'u'))}}), T_ERR_NO_CRL_DP, 0},
      {crl_dps({{uri(std::string(500, 'a')), uri(std::string(500, 'b'))},
                {uri(std::string(500, 'c')), uri(std::string(499, 'd'))}}),
       0, 2002},
      {crl_dps({{uri(std::string(511, 'a')), uri(std::string(511, 'b'))},
                {uri(std::string(511, 'c')), uri(std::string(511, 'd'))}}),
       0, 2047},
      {crl_dps({{uri(std::string(511, 'a')), uri(std::string(511, 'b'))},
                {uri(std::string(511, 'c')), uri(std::string(511, 'd')), uri("e")}}),
       T_ERR_NO_CRL_DP, 0},
      {crl_dps({{uri(std::string("a\0b", 3))}}), 0, 1},
  };
  for (const auto& c : cases) {
    // Filled with a non-zero byte so that strlen can find an end only where the call wrote one.
    std::memset(area, 'x', sizeof area);
    EXPECT_EQ(TI_CRLDPToText(vctx.get(), &world, &c.ext, area), c.rc);
    EXPECT_EQ(std::strlen(area), c.length);
  }
  asn1::Extension broken = cases[0].ext;
  // Replaces the outer SEQUENCE tag with that of an OCTET STRING, so the value no longer decodes
  // as distribution points.
  broken.extnValue.mutable_data()[0] = 0x04;
  EXPECT_EQ(TI_CRLDPToText(vctx.get(), &world, &broken, area), T_ERR_ASN1_ENCODE);
  T_ReleaseAsn1World(ctx.get(), &world);
}

// The octets are big-endian without leading zeros: 0x00012300 becomes 01 23 00, where the last
// zero stays because it carries value.
TEST(Octets, BothWays) {
  auto ctx = tk_test::open_context();
  OwnerOnly vctx(ctx.get());
  const struct {
    uint32_t value;
    std::vector<uint8_t> octets;
  } cases[] = {
      {0x00012300, {0x01, 0x23, 0x00}},
      {0, {}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x7F, {0x7F}},
  };
  for (const auto& c : cases) {
    // Starts with length 9, so the row for 0 passes only if the call really sets the length to 0.
    CSSM_DATA out{9, nullptr};
    ASSERT_EQ(T_UInt32ToOctets(vctx.get(), c.value, &out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.Data, out.Data + out.Length), c.octets);
    // Zero becomes no octets at all, and the way back refuses an empty input, so 0 does not
    // survive the round trip.
    if (out.Length != 0) {
      uint32_t back = 1;
      EXPECT_EQ(T_OctetsToUInt32(vctx.get(), &out, &back), 0);
      EXPECT_EQ(back, c.value);
    }
    T_Free(ctx.get(), out.Data);
  }
  // Five octets are more than 32 bits can hold. They are refused by length, not cut to the last
  // four.
  uint8_t five[] = {1, 2, 3, 4, 5};
  CSSM_DATA too_long{sizeof five, five};
  uint32_t value = 0;
  EXPECT_EQ(T_OctetsToUInt32(vctx.get(), &too_long, &value), T_ERR_CERT_INPUT);
  CSSM_DATA none{0, nullptr};
  EXPECT_EQ(T_OctetsToUInt32(vctx.get(), &none, &value), T_ERR_CERT_INPUT);
  EXPECT_EQ(T_OctetsToUInt32(nullptr, &too_long, &value), T_ERR_CERT_NO_CONTEXT);
  EXPECT_EQ(T_UInt32ToOctets(nullptr, 1, &none), T_ERR_CERT_NO_CONTEXT);
}

}  // namespace
