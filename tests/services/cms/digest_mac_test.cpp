// Digested data under every digest code a message carries, with and
// without the content; HMAC-SHA1 against the RFC 2202 vectors.
#include <gtest/gtest.h>

#include "cms_fixture.h"
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/codec.h"
#include "services/cms/digested_data.h"
#include "services/cms/enveloped_data.h"
#include "services/cms/hmac_sha1.h"
#include "support/vector_file.h"

namespace cms_test {
namespace {

// Messages are made, verified and unpacked through the fixture's three helpers, and each refusal
// is pinned to its exact return code. To reach refusals that generation does not produce, a
// message is decoded, altered and encoded again before it is verified. Settings written to vctx()
// last for the calls that follow, so a test sets them before make(). The HMAC test needs no
// message and works on raw key, data and MAC buffers.
const Bytes kContent = bytes_of("content to digest");

class Digested : public CmsTest {
 protected:
  // A caller that passes rc judges the code itself; without it any non-zero code fails the test.
  // The output is returned either way.
  Bytes make(int* rc = nullptr) {
    const CSSM_DATA content = data_of(kContent);
    OwnedData out;
    const int code = T_GenDigestedData(ctx(), &content, &out);
    if (rc != nullptr)
      *rc = code;
    else
      EXPECT_EQ(code, 0);
    return out.bytes();
  }
  int verify(const Bytes& message, const Bytes* detached = nullptr) {
    const CSSM_DATA m = data_of(message);
    // The empty CSSM_DATA only fills the variable: without detached content the call gets a null
    // pointer, not an empty buffer.
    CSSM_DATA d = detached ? data_of(*detached) : CSSM_DATA{0, nullptr};
    return T_VerifyDigestedData(ctx(), &m, detached ? &d : nullptr);
  }
  int content_of(const Bytes& message, Bytes& content) {
    const CSSM_DATA m = data_of(message);
    OwnedData out;
    const int rc = T_GetDigestedDataContent(ctx(), &m, &out);
    content = out.bytes();
    return rc;
  }
};

asn1::DigestedData digested_of(const Bytes& message) {
  auto info = asn1::decode<asn1::ContentInfo>(message, "ContentInfo");
  EXPECT_TRUE(info && info->contentType == asn1::oids::kDigestedData);
  return *asn1::decode<asn1::DigestedData>(info->content->encoding, "DigestedData");
}

// Encodes from the inside out, because the Any in ContentInfo takes bytes that are already
// encoded.
Bytes rewrap(const asn1::DigestedData& dd) {
  Bytes inner, outer;
  EXPECT_TRUE(asn1::encode(dd, inner));
  EXPECT_TRUE(asn1::encode(asn1::ContentInfo{asn1::oids::kDigestedData, asn1::Any{inner}}, outer));
  return outer;
}

TEST_F(Digested, EveryCarriedDigestRoundTrips) {
  const std::pair<int, const char*> codes[] = {{1, "1.2.840.113549.2.5"},
                                               {2, "1.3.14.3.2.26"},
                                               {5, "1.2.410.200004.1.2"},
                                               {6, "2.16.840.1.101.3.4.2.1"}};
  for (const auto& [code, oid] : codes) {
    vctx()->digestAlg = code;
    const Bytes message = make();
    const asn1::DigestedData dd = digested_of(message);
    EXPECT_EQ(dd.digestAlgorithm.algorithm.text(), oid);
    // 05 00 is a DER NULL: the parameters are present but empty, not left out.
    EXPECT_EQ(dd.digestAlgorithm.parameters->encoding, (Bytes{0x05, 0x00}));
    EXPECT_EQ(dd.version.to_int64(), 0);
    EXPECT_EQ(verify(message), 0) << code;
    Bytes content;
    EXPECT_EQ(content_of(message, content), 0);
    EXPECT_EQ(content, kContent);
  }
  // Code 8 is refused and yields no bytes; passing rc keeps make() from failing the test on the
  // expected error.
  vctx()->digestAlg = 8;
  int rc = 0;
  EXPECT_TRUE(make(&rc).empty());
  EXPECT_EQ(rc, 60003);
}

TEST_F(Digested, DetachedContentAndAlteredDigests) {
  vctx()->contentInclusion = 0;
  const Bytes message = make();
  EXPECT_EQ(verify(message), 60018);
  EXPECT_EQ(verify(message, &kContent), 0);
  const Bytes other = bytes_of("other content");
  EXPECT_EQ(verify(message, &other), 60020);
  Bytes content;
  EXPECT_EQ(content_of(message, content), 60019);

  vctx()->contentInclusion = 1;
  asn1::DigestedData dd = digested_of(make());
  // All remaining bytes still match, so only a check of the length can refuse this digest.
  dd.digest.resize(dd.digest.size() - 1);  // a prefix of the true digest
  EXPECT_EQ(verify(rewrap(dd)), 60020);
  // An empty digest counts as missing (60019), not as a mismatch (60020).
  dd.digest.clear();
  EXPECT_EQ(verify(rewrap(dd)), 60019);
  // Starts again from a new message, so that the unknown algorithm is the only thing wrong with
  // it.
  dd = digested_of(make());
  dd.digestAlgorithm.algorithm = asn1::oid_literal("1.2.3.4");
  EXPECT_EQ(verify(rewrap(dd)), 60004);

  const Party user01 = party("user01", "km");
  Recipients to(ctx());
  const CSSM_DATA plain = data_of(kContent);
  OwnedData enveloped;
  ASSERT_EQ(T_GenEnvelopedData(ctx(), to.add(user01.cert).head(), &plain, &enveloped), 0);
  EXPECT_EQ(verify(enveloped.bytes()), 60012);
  EXPECT_EQ(verify(Bytes{}), 60001);
}

TEST_F(CmsTest, HmacSha1MatchesRfc2202) {
  struct Case {
    Bytes key;
    std::string data;
    const char* mac;
  };
  // SHA-1 works on 64-byte blocks: the 20-byte and 4-byte keys are padded to a block, while the
  // 80-byte key is hashed first.
  const Case cases[] = {
      {Bytes(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {bytes_of("Jefe"), "what do ya want for nothing?",
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Case& c : cases) {
    const Bytes data = bytes_of(c.data);
    const CSSM_DATA key = data_of(c.key), d = data_of(data);
    OwnedData mac;
    ASSERT_EQ(T_GenHMACsha1(ctx(), &key, &d, &mac), 0);
    EXPECT_EQ(mac.bytes(), tk_test::from_hex(c.mac)) << c.data;
    Bytes changed = mac.bytes();
    CSSM_DATA m = data_of(changed);
    EXPECT_EQ(T_VerifyHMACsha1(ctx(), &key, &d, &m), 0);
    // m still refers to this buffer, so the flipped last byte is seen without rebuilding it.
    changed[19] ^= 1;
    EXPECT_EQ(T_VerifyHMACsha1(ctx(), &key, &d, &m), 60023);
    // Dropping the altered byte leaves 19 correct ones, so this refusal rests on length alone. The
    // size has changed, hence the new m.
    changed.pop_back();
    m = data_of(changed);
    EXPECT_EQ(T_VerifyHMACsha1(ctx(), &key, &d, &m), 60023);
  }
  const Bytes data = bytes_of("data");
  const CSSM_DATA d = data_of(data), empty{0, nullptr};
  OwnedData mac;
  // An empty key has its own code when generating, a null key counts as a bad argument, and
  // verifying with an empty key reports 60023 like a wrong MAC.
  EXPECT_EQ(T_GenHMACsha1(ctx(), &empty, &d, &mac), 60022);
  EXPECT_EQ(T_GenHMACsha1(ctx(), nullptr, &d, &mac), 60001);
  EXPECT_EQ(T_GenHMACsha1(ctx(), &d, &empty, &mac), 60001);
  EXPECT_EQ(T_VerifyHMACsha1(ctx(), &empty, &d, &d), 60023);
}

}  // namespace
}  // namespace cms_test
