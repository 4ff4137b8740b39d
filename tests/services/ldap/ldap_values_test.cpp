// Reading directory values without a directory: placeholders, plain DN
// texts, certificate and CRL values, CRL dates, and the certificate checks
// the attempts use to choose among values.
#include <gtest/gtest.h>

#include <string>

#include "directory_fixture.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "plat/clock.h"
#include "services/ldap/ldap_codes.h"
#include "services/ldap/ldap_values.h"
#include "services/validate/cert_checks.h"

namespace {

using ldap_test::Bytes;
using ldap_test::cert_file;
using ldap_test::crl_file;
using ldap_test::DirectoryTest;

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every three bytes become four characters, without line breaks. A short last group is filled with
// zero bits and padded: the single byte 0x4D gives n = 0x4D0000, indexes 19 and 16, and so "TQ==".
std::string base64(const Bytes& in) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const uint32_t n = (in[i] << 16) | ((i + 1 < in.size() ? in[i + 1] : 0) << 8) |
                       (i + 2 < in.size() ? in[i + 2] : 0);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

class LdapValues : public DirectoryTest {
 protected:
  // The decoded certificate of a fixture file.
  asn1::Certificate decoded(const std::string& name) {
    const T_LDAP_VALUES values{cert_file(name)};
    tk::WorkingWorld world(ctx_.get());
    asn1::Certificate* cert = nullptr;
    EXPECT_EQ(TI_DecodeCertValue(&vc_, world.get(), &values, 0, &cert), 0);
    // The decoded value is freed below and the world ends with this function, so the caller gets a
    // copy that depends on neither.
    asn1::Certificate copy = *cert;
    T_FreeAsn1Value(ctx_.get(), world.get(), asn1::pdu::kCertificate, cert);
    return copy;
  }
};

TEST_F(LdapValues, PlaceholdersAndPlainDnTexts) {
  const T_LDAP_VALUES values{text_bytes("NULL"), text_bytes("NULLX"), text_bytes("null"), {}};
  EXPECT_EQ(TI_IsNullValue(&vc_, &values, 0), 1);
  // The loop runs to index 4, one past the four values, so it covers the longer text, the
  // lower-case one, the empty value and an index out of range. Only the exact bytes "NULL" are a
  // placeholder.
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(TI_IsNullValue(&vc_, &values, i), 0) << i;
  EXPECT_EQ(TI_IsNullValue(&vc_, nullptr, 0), 0);

  // The punctuation here belongs to the ASN.1 PrintableString set; each text refused below has at
  // least one character outside it. Empty text counts as plain, and only a null pointer gives -1.
  EXPECT_EQ(TI_IsPlainDnText(ctx_.get(), "cn=Test (1)+x,o=A-b.c/d:e?f'g,c=KR"), 1);
  EXPECT_EQ(TI_IsPlainDnText(ctx_.get(), ""), 1);
  for (const char* text : {"cn=a;b", "cn=a\"b", "cn=a_b", "cn=\xc8\xab", "cn=a*"})
    EXPECT_EQ(TI_IsPlainDnText(ctx_.get(), text), 0) << text;
  EXPECT_EQ(TI_IsPlainDnText(ctx_.get(), nullptr), -1);
}

TEST_F(LdapValues, CertificateValuesAsDerOrBase64) {
  const Bytes der = cert_file("yessign-ca");
  // Index 0 is DER, 1 the same certificate in base64 and 2 undecodable text. Index 3, used at the
  // end, lies past the list and gives T_ERR_CERT_INPUT instead of a decoding error.
  const T_LDAP_VALUES values{der, text_bytes(base64(der)), text_bytes("not a certificate")};
  tk::WorkingWorld world(ctx_.get());
  for (std::size_t i = 0; i < 2; ++i) {
    asn1::Certificate* cert = nullptr;
    ASSERT_EQ(TI_DecodeCertValue(&vc_, world.get(), &values, i, &cert), 0) << i;
    // raw holds the DER even where the value was base64, so both forms can be compared with the
    // file.
    EXPECT_EQ(cert->raw.bytes, der);
    T_FreeAsn1Value(ctx_.get(), world.get(), asn1::pdu::kCertificate, cert);
  }
  asn1::Certificate* cert = nullptr;
  EXPECT_EQ(TI_DecodeCertValue(&vc_, world.get(), &values, 2, &cert), T_ERR_CERT_DECODE);
  EXPECT_EQ(TI_DecodeCertValue(&vc_, world.get(), &values, 3, &cert), T_ERR_CERT_INPUT);
  EXPECT_EQ(cert, nullptr);
}

TEST_F(LdapValues, CrlDatesDecideValidity) {
  Bytes current = crl_file("yessign-crl");
  Bytes stale = crl_file("yessign-crl-stale");
  Bytes junk = text_bytes("junk");
  // The descriptor borrows the vector's buffer, so the three Bytes objects must outlive the
  // checks, and they are not const because the descriptor holds a mutable pointer.
  CSSM_DATA data{static_cast<uint32_t>(current.size()), current.data()};
  EXPECT_EQ(T_CheckCrlValidity(ctx_.get(), &data), 0);
  data = CSSM_DATA{static_cast<uint32_t>(stale.size()), stale.data()};
  EXPECT_EQ(T_CheckCrlValidity(ctx_.get(), &data), 1);
  EXPECT_EQ(ctx_->lastError, T_ERR_CRL_EXPIRED);
  data = CSSM_DATA{static_cast<uint32_t>(junk.size()), junk.data()};
  // The return value does not tell an expired CRL from an undecodable one: both give 1, and only
  // lastError separates them.
  EXPECT_EQ(T_CheckCrlValidity(ctx_.get(), &data), 1);
  EXPECT_EQ(ctx_->lastError, T_ERR_CRL_DECODE);
  EXPECT_NE(std::string(ctx_->detailText), "") << "the codec's diagnostic";

  const T_LDAP_VALUES values{current, stale};
  // This function checks the dates as well as decoding, so it has to run on the real clock, before
  // the source is replaced. The stale value further down comes back as null for that reason.
  asn1::CertificateList* crl = TI_DecodeCrlValue(&vc_, &values, 0);
  ASSERT_NE(crl, nullptr);
  // The CRL runs from June 2025 to June 2044: both ends count.
  const int64_t this_update = TI_TimeOf(crl->tbsCertList.thisUpdate);
  const int64_t next_update = TI_TimeOf(*crl->tbsCertList.nextUpdate);
  // Static, because a lambda that captures nothing can still read it; a captured local would keep
  // the lambda from turning into a plain function pointer.
  static int64_t fixed = 0;
  plat::set_clock_source([] { return fixed; });
  // Four probes around the two ends: one second before thisUpdate and one after nextUpdate are
  // refused, the two end points themselves are accepted.
  for (const auto& [at, expected] :
       {std::pair{this_update - 1, 1}, {this_update, 0}, {next_update, 0}, {next_update + 1, 1}}) {
    fixed = at;
    EXPECT_EQ(TI_CheckCrlDates(&vc_, crl), expected) << at;
  }
  // The clock source is shared by the whole process. Left in place, it would freeze time for later
  // tests and for the stale CRL decoded below.
  plat::set_clock_source(nullptr);
  tk::WorkingWorld world(ctx_.get());
  T_FreeAsn1Value(ctx_.get(), world.get(), asn1::pdu::kCertificateList, crl);
  EXPECT_EQ(TI_DecodeCrlValue(&vc_, &values, 1), nullptr);
  EXPECT_EQ(ctx_->lastError, T_ERR_CRL_EXPIRED);
  EXPECT_EQ(TI_CheckCrlDates(&vc_, nullptr), 1);
}

TEST_F(LdapValues, KeyUsageAndIssuerChecks) {
  const asn1::Certificate sign = decoded("user01-sign");
  const asn1::Certificate km = decoded("user01-km");
  // Usage 2 fits the signing certificate and usage 1 the km one, each refused for the other. Here
  // 0 means accepted, whereas TI_CheckIssuerKeyId below returns 1 for a match and 0 for a
  // mismatch.
  EXPECT_EQ(T_CheckUserKeyUsage(&vc_, &sign, 2), 0);
  EXPECT_EQ(T_CheckUserKeyUsage(&vc_, &sign, 1), -1);
  EXPECT_EQ(T_CheckUserKeyUsage(&vc_, &km, 1), 0);
  EXPECT_EQ(T_CheckUserKeyUsage(&vc_, &km, 2), -1);
  EXPECT_EQ(T_CheckUserKeyUsage(&vc_, &sign, 4), -1) << "no extKeyUsage";
  EXPECT_EQ(T_CheckUserKeyUsage(&vc_, &sign, 3), -1);

  const asn1::Certificate yessign = decoded("yessign-ca");
  const asn1::Certificate travo = decoded("travo-ca");
  EXPECT_EQ(TI_CheckIssuerKeyId(&vc_, &sign, &yessign), 1);
  EXPECT_EQ(TI_CheckIssuerKeyId(&vc_, &sign, &travo), 0);
  EXPECT_EQ(TI_CheckIssuerKeyId(&vc_, &sign, nullptr), T_ERR_CERT_INPUT);
  EXPECT_EQ(T_CheckCertValidity(&vc_, &sign.tbsCertificate), 0);
  const asn1::Certificate expired = decoded("user07-sign");
  EXPECT_EQ(T_CheckCertValidity(&vc_, &expired.tbsCertificate), -1);
}

TEST_F(LdapValues, NamedListsKeepOneNodePerName) {
  const asn1::Certificate a = decoded("user01-sign");
  const asn1::Certificate b = decoded("user01-km");
  tk::WorkingWorld world(ctx_.get());
  T_DIR_CERT_ENTRY* list = nullptr;
  // Five calls leave three nodes: "cn=a" once, as its repeat returns 0 without adding, then one
  // for "" and one for null. The call with a null certificate is refused and adds nothing.
  EXPECT_EQ(TI_AddNamedCert(&vc_, world.get(), "cn=a", &a, &list), 0);
  EXPECT_EQ(TI_AddNamedCert(&vc_, world.get(), "cn=a", &b, &list), 0);
  EXPECT_EQ(TI_AddNamedCert(&vc_, world.get(), "", &b, &list), 0);
  EXPECT_EQ(TI_AddNamedCert(&vc_, world.get(), nullptr, &b, &list), 0);
  EXPECT_EQ(TI_AddNamedCert(&vc_, world.get(), "cn=b", nullptr, &list), T_ERR_CERT_INPUT);
  int count = 0;
  for (const T_DIR_CERT_ENTRY* n = list; n != nullptr; n = n->next) ++count;
  EXPECT_EQ(count, 3) << "an empty or null name is no name and never matches";
  EXPECT_EQ(list->cert->raw.bytes, a.raw.bytes) << "the first node keeps its value";
  // The second node came from the name "", which is stored as a null pointer. It also shows that
  // new nodes go to the tail, so the head is still the first certificate.
  EXPECT_EQ(list->next->name, nullptr);
  TI_FreeNamedCerts(&vc_, world.get(), list);
}

}  // namespace
