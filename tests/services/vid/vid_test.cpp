// The identity check against the test PKI, whose VIDs were computed by the
// PKI generator (Python) with each certificate's signature digest: SHA-256
// (user01), SHA-1 (user03) and HAS-160 (user11).
#include <gtest/gtest.h>

#include <cstring>

#include "cms/cms_fixture.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/vid.h"
#include "foundation/asn1/x509_extensions.h"
#include "foundation/text/base64.h"
#include "foundation/text/cp949.h"
#include "services/vid/vid.h"
#include "support/vector_file.h"

namespace cms_test {
namespace {

// What the manifest knows of a user, in the forms that the VID calls take or give back.
struct Holder {
  Party sign;
  std::string idn;
  std::string random;    // Base64
  std::string realName;  // UTF-8
};

class Vid : public CmsTest {
 protected:
  Holder holder(const std::string& user) {
    // The manifest stores the random value as hex, while T_VerifyVid takes it as Base64 text,
    // hence the conversion through the toolkit's own encoder.
    const tk_test::Json& v = peers_test::manifest()["users"][user]["vid"];
    return Holder{party(user, "sign"), v["idn"].text(),
                  base64(tk_test::from_hex(v["random"].text())), v["real_name"].text()};
  }
  std::string base64(const Bytes& b) {
    const CSSM_DATA in = data_of(b);
    OwnedData out;
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and this
    // function has to return a string.
    EXPECT_EQ(T_Base64Encode(ctx(), &in, &out), 0);
    const Bytes text = out.bytes();
    return std::string(text.begin(), text.end());
  }
  int verify(const Bytes& cert, const std::string& random, const std::string& idn) {
    const CSSM_DATA c = data_of(cert);
    return T_VerifyVid(ctx(), &c, random.c_str(), idn.c_str());
  }
};

// The certificate with its identity data changed by `edit`.
template <class Edit>
Bytes with_identity(const Bytes& der, Edit edit) {
  // Works from the inside out: each level is decoded, changed and encoded again before the one
  // around it, so that all enclosing lengths fit the new content. The signature is not renewed and
  // no longer covers the changed bytes, so the result suits the VID and real-name calls but not
  // path validation.
  auto cert = asn1::decode<asn1::Certificate>(der, "Certificate");
  for (asn1::Extension& e : *cert->tbsCertificate.extensions) {
    if (e.extnID.text() != "2.5.29.17") continue;
    auto names = asn1::decode<asn1::SubjectAltName>(e.extnValue, "SubjectAltName");
    for (asn1::GeneralName& n : *names) {
      // std::get throws for another kind of name, so this helper needs a certificate whose
      // alternative names are all of the otherName form.
      auto& other = std::get<asn1::GeneralName::kOtherName>(n.value);
      auto data = asn1::decode<asn1::IdentifyData>(other.value.encoding, "IdentifyData");
      edit(*data);
      other.value.encoding.clear();
      EXPECT_TRUE(asn1::encode(*data, other.value.encoding));
    }
    e.extnValue.clear();
    EXPECT_TRUE(asn1::encode(*names, e.extnValue));
  }
  Bytes out;
  EXPECT_TRUE(asn1::encode(*cert, out));
  return out;
}

TEST_F(Vid, EachSignatureDigestRebuildsTheCertificatesVid) {
  for (const char* user : {"user01", "user03", "user11"}) {
    SCOPED_TRACE(user);
    const Holder h = holder(user);
    EXPECT_EQ(verify(h.sign.cert, h.random, h.idn), 0);
    std::string other = h.idn;
    // Changes the last character to one that surely differs and keeps the length: a final '0'
    // becomes '1', and anything else becomes '0'.
    other.back() = other.back() == '0' ? '1' : '0';
    EXPECT_EQ(verify(h.sign.cert, h.random, other), 70017);

    // R comes out of the signing key as the same Base64 text.
    const CSSM_DATA key = data_of(h.sign.key);
    char* random = nullptr;
    ASSERT_EQ(T_GetVidRandomFromKey(ctx(), &key, h.sign.password.c_str(), &random), 0);
    EXPECT_STREQ(random, h.random.c_str());
    T_Free(ctx(), random);

    char name[T_REAL_NAME_SIZE];
    const CSSM_DATA cert = data_of(h.sign.cert);
    ASSERT_EQ(T_GetRealNameFromCert(ctx(), &cert, name), 0);
    // The manifest has the name in UTF-8 and the toolkit returns CP949, so the expected text is
    // converted before the two are compared.
    const Bytes realName = bytes_of(h.realName);
    const CSSM_DATA utf8 = data_of(realName);
    char* expected = nullptr;
    ASSERT_EQ(T_Utf8ToCp949(ctx(), &utf8, &expected), 0);
    EXPECT_STREQ(name, expected);
    T_Free(ctx(), expected);
  }
}

TEST_F(Vid, HashedVidOfACertificateWhoseVidNamesSha1) {
  // Makes the hashed form from the random value and the number, then checks it against the
  // certificate alone; T_VerifyHashedVid gets neither input.
  const Holder h = holder("user03");
  char* hvid = nullptr;
  ASSERT_EQ(T_MakeHashedVid(ctx(), h.random.c_str(), h.idn.c_str(), &hvid), 0);
  const CSSM_DATA cert = data_of(h.sign.cert);
  EXPECT_EQ(T_VerifyHashedVid(ctx(), &cert, hvid), 0);
  // Picking between 'A' and 'B' makes sure that the first character really changes, whatever it
  // was.
  hvid[0] = hvid[0] == 'A' ? 'B' : 'A';
  EXPECT_EQ(T_VerifyHashedVid(ctx(), &cert, hvid), 70017);
  T_Free(ctx(), hvid);
  // user01's VID names SHA-256: the hashed form never matches it.
  const Holder h1 = holder("user01");
  ASSERT_EQ(T_MakeHashedVid(ctx(), h1.random.c_str(), h1.idn.c_str(), &hvid), 0);
  const CSSM_DATA cert1 = data_of(h1.sign.cert);
  EXPECT_EQ(T_VerifyHashedVid(ctx(), &cert1, hvid), 70017);
  T_Free(ctx(), hvid);
}

// Keeps the failures apart: 70001 for an empty number or password or for bytes that are no
// certificate, 20010 for text that is not Base64, and 70016 where no VID or random value is found.
TEST_F(Vid, InputsAndCertificatesWithoutAVid) {
  const Holder h = holder("user01");
  EXPECT_EQ(verify(h.sign.cert, h.random, ""), 70001);
  EXPECT_EQ(verify(h.sign.cert, "not*base64", h.idn), 20010);
  EXPECT_EQ(verify(bytes_of("junk"), h.random, h.idn), 70001);

  const Bytes noInfos =
      with_identity(h.sign.cert, [](asn1::IdentifyData& d) { d.userInfos.reset(); });
  EXPECT_EQ(verify(noInfos, h.random, h.idn), 70016);
  const Bytes otherType = with_identity(h.sign.cert, [](asn1::IdentifyData& d) {
    // Only the type of the entry changes and its content stays, so this shows that an entry is
    // picked by type and not by position.
    d.userInfos->front().type = asn1::oids::kEncryptedVid;
  });
  EXPECT_EQ(verify(otherType, h.random, h.idn), 70016);
  // The real name does not depend on the VID.
  char name[T_REAL_NAME_SIZE];
  const CSSM_DATA c = data_of(noInfos);
  EXPECT_EQ(T_GetRealNameFromCert(ctx(), &c, name), 0);
  const Party user04 = party("user04", "sign");
  const CSSM_DATA none = data_of(user04.cert);
  // user04 has neither item, and the codes differ: 70017 for the real name, 70016 for the VID on
  // the line below.
  EXPECT_EQ(T_GetRealNameFromCert(ctx(), &none, name), 70017);
  EXPECT_EQ(verify(user04.cert, h.random, h.idn), 70016);

  // A long name is cut whole characters short of the buffer.
  const Bytes longName = with_identity(h.sign.cert, [](asn1::IdentifyData& d) {
    d.realName.value.clear();
    // Each of the 60 characters takes three bytes in UTF-8 and two in CP949, so the whole name
    // would need 120 bytes. The expected length of 98 is 49 whole characters; an odd length would
    // mean one cut in half.
    for (int i = 0; i < 60; ++i) d.realName.value += "\xea\xb0\x80";  // U+AC00
  });
  const CSSM_DATA l = data_of(longName);
  ASSERT_EQ(T_GetRealNameFromCert(ctx(), &l, name), 0);
  EXPECT_EQ(std::strlen(name), 98u);

  const Party gpki02 = party("gpki02", "km");
  const CSSM_DATA key = data_of(gpki02.key);
  char* random = nullptr;
  EXPECT_EQ(T_GetVidRandomFromKey(ctx(), &key, "Gpki#Test02", &random), 70016);
  EXPECT_EQ(T_GetVidRandomFromKey(ctx(), &key, "", &random), 70001);
  // Neither failing call may have set the output, so there is nothing to free.
  EXPECT_EQ(random, nullptr);
}

}  // namespace
}  // namespace cms_test
