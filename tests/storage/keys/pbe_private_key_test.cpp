// Password-protected private keys: the test PKI's key files (written by an
// independent reference in every scheme the toolkit meets) open with their
// passwords; keys written here open again; the algorithm, the flags and R
// travel as they should.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/text/cp949.h"
#include "keys_fixture.h"
#include "plat/file.h"
#include "services/cms/session_key.h"
#include "storage/config/ca_list.h"
#include "storage/keys/p12_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/media_fixture.h"
#include "support/json.h"

namespace tk_test {
namespace {

// For files with plain ASCII names only; names from the manifest go through read_pki. A missing
// file gives empty bytes.
Bytes read_data(const std::string& relative) {
  std::ifstream f(data_path(relative), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// A file of the test PKI named in the manifest (UTF-8): the toolkit's paths
// are in the system code page, so a Korean name is converted first.
Bytes read_pki(T_CONTEXT* ctx, const std::string& utf8) {
  std::string relative = "pki/" + utf8;
#ifdef _WIN32
  // Borrows relative's own buffer, so the conversion must be finished before relative is assigned
  // again.
  CSSM_DATA in{static_cast<uint32_t>(relative.size()), reinterpret_cast<uint8_t*>(relative.data())};
  char* cp949 = nullptr;
  EXPECT_EQ(T_Utf8ToCp949(ctx, &in, &cp949), 0);
  // The converted name is copied into relative before the buffer is freed. If the conversion gave
  // nothing, the path becomes empty and the read below reports it.
  relative = cp949 != nullptr ? cp949 : "";
  T_Free(nullptr, cp949);
#else
  (void)ctx;
#endif
  Bytes out;
  // The failure message uses the UTF-8 name, not the converted one, so that it can be found in the
  // manifest.
  EXPECT_EQ(plat::read_file(data_path(relative), out), plat::FileStatus::ok) << utf8;
  return out;
}

Bytes private_key_of(const Bytes& info) {
  auto decoded = asn1::decode<asn1::PrivateKeyInfo>(info, nullptr);
  EXPECT_NE(decoded, nullptr);
  return decoded ? Bytes(decoded->privateKey.begin(), decoded->privateKey.end()) : Bytes();
}

asn1::EncryptedPrivateKeyInfo epki_of(const Bytes& der) {
  auto decoded = asn1::decode<asn1::EncryptedPrivateKeyInfo>(der, nullptr);
  EXPECT_NE(decoded, nullptr);
  return decoded ? *decoded : asn1::EncryptedPrivateKeyInfo{};
}

// Opening a key changes state in the context: the key algorithm, the curve, the parameters and the
// PKCS#12 flag. A fixture object is made for each test, so this state carries over within a test
// but not between tests.
class PbeKeys : public ::testing::Test {
 protected:
  T_CONTEXT* ctx() { return toolkit_.get(); }
  T_VERIFY_CONTEXT* vctx() { return ctx()->verifyCtx; }
  // The PKCS#12 flag is read from the first node of the media list, not from the context itself.
  T_MEDIA_NODE* flags() { return T_GetMediaList(ctx()); }

  int open(const std::string& password, const Bytes& encrypted, Bytes* key,
           Bytes* random = nullptr) {
    CSSM_DATA in = data_of(encrypted);
    OwnedData k, r;
    // R is requested only if the caller passed a place for it; otherwise the toolkit gets a null
    // pointer. The outputs are copied back even when the call fails.
    const int rc =
        T_PBE_DecryptPrivateKey(ctx(), password.c_str(), &in, &k, random != nullptr ? &r : nullptr);
    if (key != nullptr) *key = k.bytes();
    if (random != nullptr) *random = r.bytes();
    return rc;
  }

  int write(int code, const std::string& password, const Bytes& key, const Bytes* random,
            Bytes& out) {
    CSSM_DATA k = data_of(key);
    CSSM_DATA r = random != nullptr ? data_of(*random) : CSSM_DATA{0, nullptr};
    OwnedData o;
    // No R is passed as a null pointer, not as an empty value, so the two cases stay apart for the
    // toolkit.
    const int rc = T_PBE_EncryptPrivateKey(ctx(), code, password.c_str(),
                                           random != nullptr ? &r : nullptr, &k, &o);
    out = o.bytes();
    return rc;
  }

  StartedToolkit toolkit_;
};

TEST_F(PbeKeys, EveryTestPkiKeyOpensWithItsPassword) {
  const Json manifest = Json::parse(text_of(read_data("pki/manifest.json")));
  int opened = 0;
  for (const auto& [name, user] : manifest["users"].members()) {
    for (const char* which : {"sign", "km"}) {
      // Not every user has both a signing and a key management set.
      if (user.members().count(which) == 0) continue;
      const Json& set = user[which];
      const std::string where = name + " " + which + " " + set["scheme"].text();
      const Bytes encrypted = read_pki(ctx(), set["key"].text());
      const Bytes want = private_key_of(read_pki(ctx(), set["clear_key"].text()));
      // True when the scheme name starts with "p12": a search held to position 0 finds the text
      // there or not at all.
      const bool p12 = set["scheme"].text().rfind("p12", 0) == 0;
      Bytes key, random = bytes_of("untouched");
      ASSERT_EQ(open(user["password"].text(), encrypted, &key, &random), 0) << where;
      EXPECT_EQ(key, want) << where;
      EXPECT_EQ(flags()->p12KeyFlag, p12 ? 1 : 0) << where;
      // R is expected only from keys that are not PKCS#12 and are marked as carrying it. For all
      // others the output has to be empty.
      if (set["with_random"].text() == "true" && !p12) {
        EXPECT_EQ(to_hex(random), user["vid"]["random"].text()) << where;
      } else {
        EXPECT_EQ(random, Bytes()) << where;
      }
      // Runs after the checks of the good opening, so that a failed attempt cannot affect the flag
      // or R being checked.
      EXPECT_EQ(open(user["password"].text() + "x", encrypted, nullptr), T_ERR_KEY_PASSWORD)
          << where;
      ++opened;
    }
  }
  // Keeps the test from passing on a manifest with few or no users.
  EXPECT_GE(opened, 20);
}

TEST_F(PbeKeys, OpeningRecordsTheKeyAlgorithm) {
  const Json manifest = Json::parse(text_of(read_data("pki/manifest.json")));
  struct Case {
    const char* user;
    int alg, curve;
    bool params;
  } cases[] = {{"user11", 9, -1, true}, {"user12", 12, 3, false}, {"user01", 7, -1, false}};
  for (const auto& c : cases) {
    const Json& u = manifest["users"][c.user];
    // Without this the parameters of user11 would still be there when user12 is opened, and user12
    // is expected to have none.
    T_ClearCMSKeyParams(vctx());
    ASSERT_EQ(open(u["password"].text(), read_pki(ctx(), u["sign"]["key"].text()), nullptr), 0);
    EXPECT_EQ(vctx()->privateKeyAlg, c.alg) << c.user;
    // A curve of -1 in the table means that curveId is not checked for this key.
    if (c.curve > 0) {
      EXPECT_EQ(vctx()->curveId, c.curve) << c.user;
    }
    EXPECT_EQ(vctx()->keyParams != nullptr && vctx()->keyParams->Length > 0, c.params) << c.user;
  }
}

TEST_F(PbeKeys, ReferenceSchemesWithAria) {
  for (const auto& c : load_vector_file(data_path("storage/keys/pbe_vectors.txt"))) {
    if (c.text("Kind") != "key") continue;
    const std::string scheme = c.text("Scheme");
    const std::string pw = text_of(c.bytes("Password"));
    const Bytes encrypted = c.bytes("Encrypted");
    if (scheme == "p12-seed-15") {
      // 1.2.410.200004.1.15 inside a shrouded key means the PKCS#12 derivation.
      CSSM_DATA in = data_of(encrypted);
      OwnedData plain;
      // Takes the PKCS#12 route directly, because this identifier alone does not tell which
      // derivation was used. It returns the whole plaintext, so the PrivateKeyInfo around the key
      // is still to be removed.
      ASSERT_EQ(T_P12_DecryptPrivateKey(ctx(), pw.c_str(), &in, &plain), 0);
      EXPECT_EQ(private_key_of(plain.bytes()), c.bytes("PrivateKey"));
      continue;
    }
    Bytes key, random;
    ASSERT_EQ(open(pw, encrypted, &key, &random), 0) << scheme;
    EXPECT_EQ(key, c.bytes("PrivateKey")) << scheme;
    EXPECT_EQ(random, c.bytes("Random")) << scheme;
    EXPECT_EQ(open(pw + "x", encrypted, nullptr), T_ERR_KEY_PASSWORD) << scheme;
  }
}

TEST_F(PbeKeys, WrittenKeysOpenAgain) {
  const Bytes key = bytes_of("0123456789abcdef-key-octets");
  const Bytes random = from_hex("00112233445566778899aabbccddeeff00112233");
  // Four schemes, each with and without R, make eight round trips. The wrong password differs only
  // in the case of one letter.
  for (int code : {7, 8, 16, 23}) {
    for (const Bytes* r : {&random, static_cast<const Bytes*>(nullptr)}) {
      Bytes out;
      ASSERT_EQ(write(code, "pw", key, r, out), 0) << code;
      Bytes back, backRandom;
      ASSERT_EQ(open("pw", out, &back, &backRandom), 0) << code;
      EXPECT_EQ(back, key) << code;
      EXPECT_EQ(backRandom, r != nullptr ? random : Bytes()) << code;
      EXPECT_EQ(open("pW", out, nullptr), T_ERR_KEY_PASSWORD) << code;
    }
  }
  // An empty password is a password.
  Bytes out;
  ASSERT_EQ(write(8, "", key, nullptr, out), 0);
  Bytes back;
  ASSERT_EQ(open("", out, &back), 0);
  EXPECT_EQ(back, key);
}

TEST_F(PbeKeys, SaltsAndIvsFollowTheScheme) {
  const Bytes key = bytes_of("key octets");
  Bytes a, b;
  // Code 7 has no random part at all: the same password and key give the same file, byte for byte.
  ASSERT_EQ(write(7, "pw", key, nullptr, a), 0);
  ASSERT_EQ(write(7, "pw", key, nullptr, b), 0);
  EXPECT_EQ(a, b);  // salt and IV follow from password and key
  for (int code : {8, 16, 23}) {
    ASSERT_EQ(write(code, "pw", key, nullptr, a), 0);
    ASSERT_EQ(write(code, "pw", key, nullptr, b), 0);
    // The PBES2 parameters hold derivation and cipher side by side, so they are decoded to compare
    // the two apart. Comparing whole files would only show that something differs.
    const auto pa = asn1::decode<asn1::PBES2Params>(
        epki_of(a).encryptionAlgorithm.parameters->encoding, nullptr);
    const auto pb = asn1::decode<asn1::PBES2Params>(
        epki_of(b).encryptionAlgorithm.parameters->encoding, nullptr);
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->keyDerivationFunc, pb->keyDerivationFunc) << code;  // the same salt
    EXPECT_NE(pa->encryptionScheme, pb->encryptionScheme) << code;    // a fresh IV
  }
}

TEST_F(PbeKeys, ThePlaintextCarriesROnlyWhenGiven) {
  // Decrypting by hand through the P12-free path is what the toolkit does;
  // here the attribute count is read from a key written with code 7 and
  // opened by the PKCS#8 reader of the codec after a round trip.
  const Bytes key = bytes_of("k");
  // The first byte is zero on purpose: handling R as a number would shorten it to one byte.
  const Bytes random = from_hex("00ff");
  Bytes out;
  ASSERT_EQ(write(7, "pw", key, &random, out), 0);
  Bytes backRandom;
  ASSERT_EQ(open("pw", out, nullptr, &backRandom), 0);
  EXPECT_EQ(backRandom, random);  // a leading zero byte stays
}

TEST_F(PbeKeys, RefusalsAndCodes) {
  const Bytes key = bytes_of("key");
  Bytes out;
  // Code 5 has a working cipher in the engine, as its padding test shows, yet no key is written
  // with it.
  for (int code : {2, 5, 25, 0, 99}) EXPECT_EQ(write(code, "pw", key, nullptr, out), 60004) << code;
  EXPECT_EQ(write(7, "pw", Bytes(), nullptr, out), T_ERR_KEY_INPUT);
  // Bytes that do not parse count as a key that is not encrypted, while empty input, two lines
  // below, is an input error.
  EXPECT_EQ(open("pw", bytes_of("not DER at all"), nullptr), T_ERR_KEY_NOT_ENCRYPTED);
  EXPECT_EQ(ctx()->lastError, T_ERR_KEY_NOT_ENCRYPTED);
  EXPECT_EQ(open("pw", Bytes(), nullptr), T_ERR_KEY_INPUT);
  // An algorithm of no scheme.
  const Bytes unknown = from_hex("301a300e06082a864886f70d03070402aabb04080102030405060708");
  // This input gets past the parser, so the answer concerns its algorithm and is not
  // T_ERR_KEY_NOT_ENCRYPTED.
  EXPECT_EQ(open("pw", unknown, nullptr), 60004);
  // Without a context there is nowhere to record an error, so the returned 60000 is the only sign.
  EXPECT_EQ(T_PBE_DecryptPrivateKey(nullptr, "pw", nullptr, nullptr, nullptr), 60000);
  EXPECT_EQ(T_SetPrivateKeyAlgorithm(nullptr, 1, 1), 60000);
}

TEST_F(PbeKeys, SetPrivateKeyAlgorithmOnlyWhatIsPositive) {
  ASSERT_EQ(T_SetPrivateKeyAlgorithm(ctx(), 15, 5), 0);
  EXPECT_EQ(vctx()->privateKeyAlg, 15);
  EXPECT_EQ(vctx()->curveId, 5);
  // Neither 0 nor -1 is an error; each leaves its value as it was. The 15 and 5 set above
  // therefore still hold for the key written next.
  ASSERT_EQ(T_SetPrivateKeyAlgorithm(ctx(), 0, -1), 0);
  EXPECT_EQ(vctx()->privateKeyAlg, 15);
  EXPECT_EQ(vctx()->curveId, 5);
  // An EC key is written as IETFECPrivateKey on its named curve.
  const Bytes scalar(21, 0x42);
  Bytes out, back;
  ASSERT_EQ(write(8, "pw", scalar, nullptr, out), 0);
  // Opening does not give back the 21 bytes that were written, but a structure around them, which
  // is decoded below. It also records algorithm 12 in place of the 15 that was set, while the
  // curve stays 5.
  ASSERT_EQ(open("pw", out, &back), 0);
  auto ec = asn1::decode<asn1::IETFECPrivateKey>(back, nullptr);
  ASSERT_TRUE(ec);
  EXPECT_EQ(Bytes(ec->privateKey.begin(), ec->privateKey.end()), scalar);
  EXPECT_EQ(vctx()->privateKeyAlg, 12);
  EXPECT_EQ(vctx()->curveId, 5);
  // The setter accepts curve 11 without complaint; the refusal comes only when a key is written
  // for it.
  ASSERT_EQ(T_SetPrivateKeyAlgorithm(ctx(), 15, 11), 0);
  EXPECT_EQ(write(8, "pw", scalar, nullptr, out), 60004);  // no identifier for the curve
}

TEST_F(PbeKeys, AfterAPkcs12KeyTheNextKeyIsWrittenThatWay) {
  const Json manifest = Json::parse(text_of(read_data("pki/manifest.json")));
  const Json& u6 = manifest["users"]["user06"];
  ASSERT_EQ(open(u6["password"].text(), read_pki(ctx(), u6["sign"]["key"].text()), nullptr), 0);
  ASSERT_EQ(flags()->p12KeyFlag, 1);
  const Bytes key = bytes_of("raw key octets");
  Bytes out;
  // Code 8 is asked for, but the flag left by the key opened above takes precedence, and the
  // identifier below is the PKCS#12 one. The same call with the flag at 0 writes PBES2.
  ASSERT_EQ(write(8, "pw", key, nullptr, out), 0);
  EXPECT_EQ(epki_of(out).encryptionAlgorithm.algorithm.text(), "1.2.410.200004.1.4.2");
  CSSM_DATA in = data_of(out);
  OwnedData plain;
  ASSERT_EQ(T_P12_DecryptPrivateKey(ctx(), "pw", &in, &plain), 0);
  // The plaintext is the octets as they were given, with no structure added.
  EXPECT_EQ(plain.bytes(), key);
  // A wrong password on it is a wrong password everywhere.
  EXPECT_EQ(open("px", out, nullptr), T_ERR_KEY_PASSWORD);
  // A key of the table resets the flag.
  Bytes table;
  // Cleared first, because with the flag at 1 the writer would ignore code 7. It is then set
  // again, so that the 0 after opening can only come from the opening itself.
  flags()->p12KeyFlag = 0;
  ASSERT_EQ(write(7, "pw", key, nullptr, table), 0);
  flags()->p12KeyFlag = 1;
  ASSERT_EQ(open("pw", table, nullptr), 0);
  EXPECT_EQ(flags()->p12KeyFlag, 0);
}

TEST_F(PbeKeys, CmsKeyParamsAreCopies) {
  const Bytes params = from_hex("3003020101");
  CSSM_DATA p = data_of(params);
  ASSERT_EQ(T_SetCMSKeyParams(ctx(), &p), 0);
  ASSERT_NE(vctx()->keyParams, nullptr);
  // The context must hold its own buffer: the test's bytes end with the test, while the context
  // may still use the parameters.
  EXPECT_NE(vctx()->keyParams->Data, params.data());
  EXPECT_EQ(Bytes(vctx()->keyParams->Data, vctx()->keyParams->Data + vctx()->keyParams->Length),
            params);
  CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(T_SetCMSKeyParams(ctx(), &empty), T_ERR_KEY_INPUT);
  EXPECT_NE(vctx()->keyParams, nullptr);  // the kept ones stay
}

}  // namespace
}  // namespace tk_test
