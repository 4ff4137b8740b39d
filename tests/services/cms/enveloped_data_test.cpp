// Enveloped data between parties of the test PKI: every content cipher a
// message carries, RSA v1.5, OAEP and elliptic-curve key transport, the
// reuse of the session key, recipient lists and the recipient search.
#include <gtest/gtest.h>

#include "cms_fixture.h"
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/codec.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/symmetric.h"
#include "services/cms/cms_options.h"
#include "services/cms/enveloped_data.h"
#include "services/cms/session_key.h"
#include "storage/keys/pbe_private_key.h"

namespace cms_test {
namespace {

const Bytes kContent = bytes_of("enveloped content for the test PKI, longer than one block");

asn1::EnvelopedData enveloped_of(const Bytes& message) {
  auto info = asn1::decode<asn1::ContentInfo>(message, "ContentInfo");
  EXPECT_NE(info, nullptr);
  EXPECT_TRUE(info->contentType == asn1::oids::kEnvelopedData);
  auto ed = asn1::decode<asn1::EnvelopedData>(info->content->encoding, "EnvelopedData");
  EXPECT_NE(ed, nullptr);
  return ed ? *ed : asn1::EnvelopedData{};
}

class Enveloped : public CmsTest {
 protected:
  Bytes envelope(const std::vector<const Party*>& to, int* rc = nullptr, bool multi = false) {
    Recipients list(ctx());
    for (const Party* p : to) list.add(p->cert);
    const CSSM_DATA content = data_of(kContent);
    OwnedData out;
    const int code = multi ? T_GenMultiEnvelopedData(ctx(), list.head(), &content, &out)
                           : T_GenEnvelopedData(ctx(), list.head(), &content, &out);
    if (rc != nullptr)
      *rc = code;
    else
      EXPECT_EQ(code, 0);
    return out.bytes();
  }
  int open(const Party& p, const Bytes& message, Bytes* content = nullptr) {
    const CSSM_DATA key = data_of(p.key), cert = data_of(p.cert), msg = data_of(message);
    OwnedData out;
    const int rc = T_DecryptEnvelopedData(ctx(), p.password.c_str(), &key, &cert, &msg, &out);
    if (content != nullptr) *content = out.bytes();
    return rc;
  }
  // The held session key and IV.
  std::pair<Bytes, Bytes> session() {
    OwnedData key, iv;
    EXPECT_EQ(T_GetSessionKey(ctx(), &key, &iv), 0);
    return {key.bytes(), iv.bytes()};
  }
  void set_session(const Bytes& key, const Bytes& iv) {
    const CSSM_DATA k = data_of(key), i = data_of(iv);
    ASSERT_EQ(T_SetSessionKey(ctx(), &k, &i), 0);
  }

  const Party user01 = party("user01", "km");
  const Party gpki02 = party("gpki02", "km");
  const Party user11 = party("user11", "km");
};

TEST_F(Enveloped, EveryCarriedCipherAndTransportRoundTrips) {
  struct Case {
    int cipher;
    const char* oid;
    std::size_t keyBytes, ivBytes;
  };
  const Case cases[] = {{0, "1.3.14.3.2.7", 8, 8},
                        {1, "1.2.840.113549.3.7", 24, 8},
                        {2, "1.2.840.113549.3.2", 5, 8},
                        {10, "1.2.410.200004.1.4", 16, 16}};
  for (const Case& c : cases) {
    for (int oaep : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "cipher " << c.cipher << " oaep " << oaep);
      T_ClearSessionKey(vctx());
      vctx()->contentCipher = c.cipher;
      vctx()->oaep = oaep;
      const Bytes message = envelope({&user01});
      const auto [key, iv] = session();
      EXPECT_EQ(key.size(), c.keyBytes);
      EXPECT_EQ(iv.size(), c.ivBytes);
      const asn1::EnvelopedData ed = enveloped_of(message);
      EXPECT_EQ(ed.encryptedContentInfo.contentEncryptionAlgorithm.algorithm.text(), c.oid);
      const auto& ktri = std::get<0>(ed.recipientInfos.at(0).value);
      const Bytes params(ktri.keyEncryptionAlgorithm.parameters->encoding);
      EXPECT_EQ(params == Bytes({0x05, 0x00}), oaep == 0);
      // Another key in between: opening restores the message's own.
      set_session(Bytes(c.keyBytes, 0x11), Bytes(c.ivBytes, 0x22));
      Bytes content;
      ASSERT_EQ(open(user01, message, &content), 0);
      EXPECT_EQ(content, kContent);
      EXPECT_EQ(session(), std::make_pair(key, iv));
    }
  }
}

// What a message to user01 carries, recovered by hand: the content key
// from the RSA entry under user01's key, the IV from the cipher's
// parameters, and the content they decrypt.
struct Carried {
  Bytes key, iv, content;
};

TEST_F(Enveloped, EveryEnvelopingHasAFreshIvAndNoLeftKey) {
  const auto carried = [&](const Bytes& message) {
    const asn1::EnvelopedData ed = enveloped_of(message);
    const auto& ktri = std::get<0>(ed.recipientInfos.at(0).value);
    const CSSM_DATA file = data_of(user01.key);
    OwnedData privateKey, cek, plain;
    EXPECT_EQ(T_PBE_DecryptPrivateKey(ctx(), user01.password.c_str(), &file, &privateKey, nullptr), 0);
    const CSSM_DATA wrapped = data_of(ktri.encryptedKey);
    EXPECT_EQ(T_RSA_PrivateDecrypt(ctx(), &privateKey, &wrapped, &cek), 0);
    Carried c;
    c.key = cek.bytes();
    const auto& eci = ed.encryptedContentInfo;
    auto iv = asn1::decode<asn1::OctetString>(eci.contentEncryptionAlgorithm.parameters->encoding, nullptr);
    if (iv) c.iv.assign(iv->begin(), iv->end());
    const int cipher = eci.contentEncryptionAlgorithm.algorithm.text() == "1.2.840.113549.3.7" ? 1 : 10;
    const T_CIPHER_PARAM param{cipher, T_MODE_CBC, 0, static_cast<int32_t>(c.key.size()), c.key.data(),
                               static_cast<int32_t>(c.iv.size()), c.iv.data()};
    const CSSM_DATA in = data_of(*eci.encryptedContent);
    EXPECT_EQ(T_SymmetricDecrypt(ctx(), &param, &in, &plain), 0);
    c.content = plain.bytes();
    return c;
  };

  // No key chosen: each enveloping, to the same person, has a key and IV
  // of its own, and each message opens with what it carries.
  T_ClearSessionKey(vctx());
  vctx()->contentCipher = 10;
  const Carried first = carried(envelope({&user01}));
  const Carried second = carried(envelope({&user01}));
  EXPECT_EQ(first.content, kContent);
  EXPECT_EQ(second.content, kContent);
  EXPECT_EQ(first.key.size(), 16u);
  EXPECT_NE(first.key, second.key);
  EXPECT_NE(first.iv, second.iv);

  // A key left by an enveloping to gpki02, or recovered by opening a
  // message, is not taken for the next recipient.
  envelope({&gpki02});
  const Bytes leftByGpki02 = session().first;
  EXPECT_NE(carried(envelope({&user01})).key, leftByGpki02);
  const Bytes toUser01 = envelope({&user01});
  ASSERT_EQ(open(user01, toUser01), 0);
  EXPECT_NE(carried(envelope({&user01})).key, carried(toUser01).key);

  // A key the page chose is reused while the cipher is the one it was
  // chosen for, each time with a fresh IV.
  const Bytes chosen(16, 0x5a);
  set_session(chosen, Bytes(16, 0xa5));
  const Carried a = carried(envelope({&user01}));
  const Carried b = carried(envelope({&user01}));
  EXPECT_EQ(a.key, chosen);
  EXPECT_EQ(b.key, chosen);
  EXPECT_NE(a.iv, b.iv);
  EXPECT_NE(a.iv, Bytes(16, 0xa5));
  EXPECT_EQ(b.content, kContent);

  // Another content cipher than the chosen key's: a key of that cipher.
  vctx()->contentCipher = 1;
  int rc = -1;
  const Carried des3 = carried(envelope({&user01}, &rc));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(des3.key.size(), 24u);
  EXPECT_EQ(des3.iv.size(), 8u);
  EXPECT_EQ(des3.content, kContent);
}

TEST_F(Enveloped, CiphersWithoutIdentifierDrawAKeyButMakeNoMessage) {
  for (int cipher : {16, 17, 19}) {
    T_ClearSessionKey(vctx());
    vctx()->contentCipher = cipher;
    int rc = 0;
    EXPECT_TRUE(envelope({&user01}, &rc).empty());
    EXPECT_EQ(rc, 60004) << cipher;
    EXPECT_EQ(session().first.size(), 16u) << cipher;
  }
}

TEST_F(Enveloped, RecipientListsKeepTheirOrder) {
  for (bool multi : {false, true}) {
    T_ClearSessionKey(vctx());
    const Bytes message = envelope({&user11, &user01, &gpki02}, nullptr, multi);
    const asn1::EnvelopedData ed = enveloped_of(message);
    EXPECT_EQ(ed.version.to_int64(), multi ? 0 : 1);
    ASSERT_EQ(ed.recipientInfos.size(), 3u);
    const Party* order[] = {&user11, &user01, &gpki02};
    for (std::size_t i = 0; i < 3; ++i) {
      auto cert = asn1::decode<asn1::Certificate>(order[i]->cert, "Certificate");
      const auto& ktri = std::get<0>(ed.recipientInfos[i].value);
      EXPECT_EQ(ktri.version.to_int64(), 0);
      const auto& id = std::get<0>(ktri.rid.value);
      EXPECT_EQ(id.serialNumber, cert->tbsCertificate.serialNumber);
      EXPECT_EQ(id.issuer, cert->tbsCertificate.issuer);
      Bytes content;
      EXPECT_EQ(open(*order[i], message, &content), 0);
      EXPECT_EQ(content, kContent);
    }
  }
}

// An ECDSA key pair on sect163k1 in a certificate of the test PKI (its
// signature no longer matters), the private key protected as on a medium.
Party ec_party(T_CONTEXT* ctx) {
  OwnedData pub, priv, params;
  EXPECT_EQ(T_GenerateKeyPair(ctx, 15, 3, &pub, &priv, &params), 0);
  auto cert = asn1::decode<asn1::Certificate>(party("user12", "sign").cert, "Certificate");
  cert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.bytes = pub.bytes();
  Party p;
  EXPECT_TRUE(asn1::encode(*cert, p.cert));
  p.password = "Ec#Test163";
  EXPECT_EQ(T_SetPrivateKeyAlgorithm(ctx, 12, 3), 0);
  OwnedData key;
  EXPECT_EQ(T_PBE_EncryptPrivateKey(ctx, 8, p.password.c_str(), nullptr, &priv, &key), 0);
  p.key = key.bytes();
  return p;
}

TEST_F(Enveloped, AnEllipticCurveRecipientOpensWithItsKey) {
  const Party ec = ec_party(ctx());
  const Bytes message = envelope({&ec, &user01});
  const asn1::EnvelopedData ed = enveloped_of(message);
  const auto& ktri = std::get<0>(ed.recipientInfos.at(0).value);
  EXPECT_EQ(ktri.keyEncryptionAlgorithm.algorithm.text(), "1.2.840.10045.2.1");
  EXPECT_EQ(ktri.keyEncryptionAlgorithm.parameters->encoding,
            (Bytes{0x06, 0x05, 0x2b, 0x81, 0x04, 0x00, 0x01}));
  Bytes content;
  ASSERT_EQ(open(ec, message, &content), 0);
  EXPECT_EQ(content, kContent);
}

TEST_F(Enveloped, MessagesThatDoNotOpen) {
  const Bytes message = envelope({&user01});
  EXPECT_EQ(open(gpki02, message), 60028);  // not a recipient
  Party wrong = user01;
  wrong.password = "Npki#Wrong1";
  EXPECT_EQ(open(wrong, message), 60008);
  vctx()->oaep = 1;  // made with v1.5
  EXPECT_EQ(open(user01, message), 30031);
  vctx()->oaep = 0;

  // The recipient named by key identifier instead.
  asn1::EnvelopedData ed = enveloped_of(message);
  auto& ktri = std::get<0>(ed.recipientInfos[0].value);
  ktri.rid.value = asn1::SubjectKeyIdentifier{1, 2, 3};
  Bytes bare;
  ASSERT_TRUE(asn1::encode(ed, bare));
  EXPECT_EQ(open(user01, bare), 60028);

  // Another content type; then a ciphertext that was cut.
  asn1::EnvelopedData cut = enveloped_of(message);
  cut.encryptedContentInfo.encryptedContent->resize(8);
  ASSERT_TRUE(asn1::encode(cut, bare));
  EXPECT_EQ(open(user01, bare), 30033);
  EXPECT_EQ(open(user01, Bytes{0x30, 0x03, 0x02, 0x01, 0x01}), 10002);
}

TEST_F(Enveloped, ArgumentsAreChecked) {
  Recipients list(ctx());
  const CSSM_DATA content = data_of(kContent), empty{0, nullptr};
  OwnedData out;
  EXPECT_EQ(T_GenEnvelopedData(ctx(), nullptr, &content, &out), 60001);
  EXPECT_EQ(T_GenEnvelopedData(ctx(), list.add(user01.cert).head(), &empty, &out), 60001);
  Bytes junk = bytes_of("not a certificate");
  list.add(junk);
  EXPECT_EQ(T_GenEnvelopedData(ctx(), list.head(), &content, &out), 50002);
  EXPECT_EQ(T_GenEnvelopedData(nullptr, list.head(), &content, &out), 60000);
  const CSSM_DATA key = data_of(user01.key), cert = data_of(user01.cert);
  EXPECT_EQ(T_DecryptEnvelopedData(ctx(), "x", &key, &cert, &empty, &out), 60001);
  EXPECT_EQ(T_DecryptEnvelopedData(ctx(), nullptr, &key, &cert, &content, &out), 60001);
  EXPECT_EQ(out.bytes(), Bytes());
}

}  // namespace
}  // namespace cms_test
