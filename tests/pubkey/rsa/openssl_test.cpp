// RSA against OpenSSL's libcrypto: generated keys pass its key check and
// encode as it encodes them, and signatures and encryptions (v1.5, OAEP
// with and without label, PSS) made by either side are accepted by the
// other.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "digest_info.h"
#include "pubkey/rsa/pkcs1.h"
#include "support/openssl_keys.h"
#include "test_keys.h"

namespace {

using tk_test::Bytes;
using tk_test::TestKey;
using tk_test::to_hex;

using tk_test::i2d;
using tk_test::Pkey;
using Ctx = tk_test::PkeyCtx;

Bytes private_der(const RSA_KEY* key) {
  Bytes der(static_cast<std::size_t>(RSA_PrivateKeySize(key)));
  // The return value is not checked here; the tests that compare this DER with OpenSSL's would
  // show a wrong encoding.
  RSA_EncodePrivateKey(key, der.data());
  return der;
}

Pkey openssl_key(const RSA_KEY* key) {
  // The key crosses to the other library only as DER, so each test that uses it also relies on our
  // private key encoding.
  return tk_test::d2i_private(EVP_PKEY_RSA, private_der(key));
}

// How OpenSSL pads, for the contexts below.
struct Padding {
  explicit Padding(int m, const EVP_MD* h = nullptr, Bytes l = {}, int s = 0)
      : mode(m), md(h), label(std::move(l)), saltLen(s) {}
  int mode;
  // It is also the hash of a v1.5 signature, and null for v1.5 encryption, where no hash is set.
  const EVP_MD* md;  // the OAEP or PSS hash (and MGF1 hash)
  Bytes label;
  // Read only for PSS.
  int saltLen;
};

Ctx context(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*), const Padding& padding) {
  Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
  // The order matters: OpenSSL accepts padding settings only once the operation is chosen, and the
  // OAEP and PSS settings only once that padding is in force.
  EXPECT_EQ(init(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding.mode), 1);
  if (padding.mode == RSA_PKCS1_OAEP_PADDING) {
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), padding.md), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), padding.md), 1);
    if (!padding.label.empty()) {
      // The set0 call takes ownership and the context later frees the label with OPENSSL_free, so
      // it needs a copy from OpenSSL's allocator, not the memory of the Bytes. An empty label is
      // skipped, which leaves OpenSSL's default of no label.
      auto* label =
          static_cast<unsigned char*>(OPENSSL_memdup(padding.label.data(), padding.label.size()));
      EXPECT_EQ(EVP_PKEY_CTX_set0_rsa_oaep_label(ctx.get(), label,
                                                 static_cast<int>(padding.label.size())),
                1);
    }
  } else if (padding.md != nullptr) {
    EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), padding.md), 1);
    if (padding.mode == RSA_PKCS1_PSS_PADDING) {
      EXPECT_EQ(EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), padding.saltLen), 1);
      EXPECT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), padding.md), 1);
    }
  }
  return ctx;
}

using Run = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

// OpenSSL's encrypt, decrypt or sign: the output, or empty on failure.
Bytes openssl_run(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*), Run run, const Padding& padding,
                  const Bytes& in) {
  Ctx ctx = context(key, init, padding);
  // On input n is the room in the buffer, on return the length written. 1024 octets is ample for a
  // 2048-bit key, whose results have at most 256.
  std::size_t n = 1024;
  Bytes out(n);
  if (run(ctx.get(), out.data(), &n, in.data(), in.size()) != 1) return {};
  out.resize(n);
  return out;
}

bool openssl_verify(EVP_PKEY* key, const Padding& padding, const Bytes& sig, const Bytes& digest) {
  Ctx ctx = context(key, EVP_PKEY_verify_init, padding);
  // Takes the digest, not the message: OpenSSL builds the DigestInfo or the PSS encoding from it.
  return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), digest.data(), digest.size()) == 1;
}

Bytes sha256(const Bytes& m) {
  // Computed by OpenSSL, so the digests given to it do not depend on the hash code behind
  // digest_info.
  Bytes d(32);
  EVP_Digest(m.data(), m.size(), d.data(), nullptr, EVP_sha256(), nullptr);
  return d;
}

// The keys of these tests: generated here, one of 2048 bits, and one of
// 1025 bits, whose PSS encoding is an octet shorter than the modulus.
std::vector<const TestKey*> keys() {
  // 512 bits is the tight one: its 64 octets bound the message, hash and salt sizes that the tests
  // below can use.
  return {&tk_test::generated_key(512), &tk_test::generated_key(1025),
          &tk_test::generated_key(2048)};
}

TEST(RsaOpenssl, GeneratedKeysPassOpensslsCheckAndEncodeAlike) {
  for (const TestKey* key : keys()) {
    SCOPED_TRACE(MP_BitLength(&key->get()->n));
    Pkey pkey = openssl_key(*key);
    ASSERT_NE(pkey, nullptr);
    EXPECT_EQ(EVP_PKEY_get_bits(pkey.get()), MP_BitLength(&key->get()->n));
    Ctx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    EXPECT_EQ(EVP_PKEY_check(ctx.get()), 1);
    // OpenSSL encodes from its parsed numbers, so equal DER means that both sides write the same
    // members in the same form.
    EXPECT_EQ(to_hex(i2d(i2d_PrivateKey, pkey.get())), to_hex(private_der(*key)));
    Bytes pub(static_cast<std::size_t>(RSA_PublicKeySize(*key)));
    RSA_EncodePublicKey(*key, pub.data());
    EXPECT_EQ(to_hex(i2d(i2d_PublicKey, pkey.get())), to_hex(pub));
  }
}

TEST(RsaOpenssl, OpensslKeysDecodeAndEncodeBack) {
  Pkey pkey(EVP_RSA_gen(1024));
  ASSERT_NE(pkey, nullptr);
  // The opposite direction: the key originates in OpenSSL and our decoder has to take it.
  const Bytes der = i2d(i2d_PrivateKey, pkey.get());
  TestKey key;
  ASSERT_NE(RSA_DecodePrivateKey(key.get(), der.data(), static_cast<int32_t>(der.size())), 0);
  EXPECT_EQ(to_hex(private_der(key)), to_hex(der));
  const Bytes msg = tk_test::digest_info("SHA-256", tk_test::bytes_of("openssl key"));
  Bytes sig(128);
  // We sign the DigestInfo, whereas OpenSSL is given only the digest below and adds the prefix
  // itself, so the two prefixes must agree.
  ASSERT_EQ(RSA_PrivateEncryptBlock1(sig.data(), msg.data(), static_cast<int32_t>(msg.size()), key),
            128);
  EXPECT_TRUE(openssl_verify(pkey.get(), Padding(RSA_PKCS1_PADDING, EVP_sha256()), sig,
                             sha256(tk_test::bytes_of("openssl key"))));
}

TEST(RsaOpenssl, V15SignaturesBothWays) {
  const Bytes msg = tk_test::bytes_of("signed by either side");
  const Bytes info = tk_test::digest_info("SHA-256", msg);
  const Padding padding(RSA_PKCS1_PADDING, EVP_sha256());
  for (const TestKey* key : keys()) {
    Pkey pkey = openssl_key(*key);
    const auto k = static_cast<std::size_t>(key->size());
    // The DigestInfo has 19 + 32 = 51 octets and v1.5 needs 11 more, 62 in all, which just fits
    // the 64 octets of the smallest key.
    Bytes ours(k);
    ASSERT_EQ(
        RSA_PrivateEncryptBlock1(ours.data(), info.data(), static_cast<int32_t>(info.size()), *key),
        static_cast<int32_t>(k));
    EXPECT_TRUE(openssl_verify(pkey.get(), padding, ours, sha256(msg)));

    const Bytes theirs =
        openssl_run(pkey.get(), EVP_PKEY_sign_init, EVP_PKEY_sign, padding, sha256(msg));
    EXPECT_EQ(to_hex(theirs), to_hex(ours));  // v1.5 signatures are deterministic
    Bytes opened(k);
    const int32_t n = RSA_PublicDecryptBlock1(opened.data(), theirs.data(),
                                              static_cast<int32_t>(theirs.size()), *key);
    // A negative length means failure and must stop the test here, since the cast in the resize
    // would turn it into a huge size.
    ASSERT_GE(n, 0);
    opened.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(to_hex(opened), to_hex(info));
  }
}

// Our encryption is decrypted by OpenSSL and the other way round.
template <class Encrypt, class Decrypt>
void encryption_both_ways(const TestKey& key, const Padding& padding, const Bytes& msg,
                          Encrypt encrypt, Decrypt decrypt) {
  // The callables carry the key and the scheme's parameters; encrypt must return the full modulus
  // length and decrypt the message length or a negative value. The padding is random, so
  // ciphertexts differ from run to run and only the decrypted messages are compared.
  Pkey pkey = openssl_key(key);
  Bytes ct(static_cast<std::size_t>(key.size()));
  ASSERT_EQ(encrypt(ct.data(), msg.data(), static_cast<int32_t>(msg.size())), key.size());
  EXPECT_EQ(to_hex(openssl_run(pkey.get(), EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, padding, ct)),
            to_hex(msg));

  const Bytes theirs =
      openssl_run(pkey.get(), EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, padding, msg);
  ASSERT_EQ(theirs.size(), ct.size());
  // A decrypted message is shorter than the modulus, so a buffer of the ciphertext's size is
  // enough.
  Bytes out(ct.size());
  const int32_t n = decrypt(out.data(), theirs.data(), static_cast<int32_t>(theirs.size()));
  ASSERT_GE(n, 0);
  out.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(to_hex(out), to_hex(msg));
}

TEST(RsaOpenssl, V15EncryptionBothWays) {
  for (const TestKey* key : keys()) {
    const TestKey& k = *key;
    encryption_both_ways(
        k, Padding(RSA_PKCS1_PADDING), tk_test::bytes_of("session key 0123"),
        [&](uint8_t* out, const uint8_t* in, int32_t n) {
          return RSA_PublicEncryptBlock2(out, in, n, k);
        },
        [&](uint8_t* out, const uint8_t* in, int32_t n) {
          return RSA_PrivateDecryptBlock2(out, in, n, k);
        });
  }
}

TEST(RsaOpenssl, OaepBothWaysWithAndWithoutLabel) {
  // 22 octets, the most that OAEP with SHA-1 can carry in the 512-bit key: 64 - 2 * 20 - 2 = 22. A
  // longer text would fail there.
  const Bytes msg = tk_test::bytes_of("content encryption key");
  for (const TestKey* key : keys()) {
    const TestKey& k = *key;
    for (const Bytes& label : {Bytes{}, tk_test::bytes_of("label")}) {
      SCOPED_TRACE(to_hex(label));
      const auto lLen = static_cast<int32_t>(label.size());
      encryption_both_ways(
          k, Padding(RSA_PKCS1_OAEP_PADDING, EVP_sha1(), label), msg,
          [&](uint8_t* out, const uint8_t* in, int32_t n) {
            return RSA_OAEPEncryptCore(out, in, n, label.data(), lLen, k);
          },
          [&](uint8_t* out, const uint8_t* in, int32_t n) {
            return RSA_OAEPDecryptCore(out, in, n, label.data(), lLen, k);
          });
      // OAEP with SHA-256 needs 2 * 32 + 2 + 22 = 88 octets. The 512-bit key has 64 and is passed
      // over; those of 1025 and 2048 bits have 129 and 256.
      if (k.size() < 2 * 32 + 2 + static_cast<int32_t>(msg.size())) continue;
      encryption_both_ways(
          k, Padding(RSA_PKCS1_OAEP_PADDING, EVP_sha256(), label), msg,
          [&](uint8_t* out, const uint8_t* in, int32_t n) {
            return RSA_OAEPEncryptV21(out, in, n, label.data(), lLen, PK_HASH_SHA256,
                                      PK_HASH_SHA256, k);
          },
          [&](uint8_t* out, const uint8_t* in, int32_t n) {
            return RSA_OAEPDecryptV21(out, in, n, label.data(), lLen, PK_HASH_SHA256,
                                      PK_HASH_SHA256, k);
          });
    }
  }
}

TEST(RsaOpenssl, PssBothWays) {
  const Bytes msg = tk_test::bytes_of("probabilistic signature");
  // A salt of 20 octets needs 32 + 20 + 2 = 54 octets, which fits the 512-bit key. A salt as long
  // as the hash would need 66 and would not.
  const Padding padding(RSA_PKCS1_PSS_PADDING, EVP_sha256(), {}, 20);
  for (const TestKey* key : keys()) {
    SCOPED_TRACE(MP_BitLength(&key->get()->n));
    Pkey pkey = openssl_key(*key);
    const auto k = key->size();
    Bytes ours(static_cast<std::size_t>(k));
    // Our side takes the message and hashes it itself, while OpenSSL is given the finished digest.
    // The salt length is passed explicitly on both sides and must match.
    ASSERT_EQ(RSA_PSSSign(ours.data(), msg.data(), static_cast<int32_t>(msg.size()), 20,
                          PK_HASH_SHA256, PK_HASH_SHA256, *key),
              k);
    EXPECT_TRUE(openssl_verify(pkey.get(), padding, ours, sha256(msg)));
    const Bytes theirs =
        openssl_run(pkey.get(), EVP_PKEY_sign_init, EVP_PKEY_sign, padding, sha256(msg));
    // The salt is random, so the two signatures are not compared with each other as the v1.5 ones
    // are; each is checked by the other side's verification.
    EXPECT_EQ(
        RSA_PSSVerify(theirs.data(), static_cast<int32_t>(theirs.size()), msg.data(),
                      static_cast<int32_t>(msg.size()), 20, PK_HASH_SHA256, PK_HASH_SHA256, *key),
        1);
  }
}

}  // namespace
