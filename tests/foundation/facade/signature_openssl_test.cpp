// The signature and public-key facades against OpenSSL's libcrypto: RSA
// signatures of every code OpenSSL knows in both directions (byte for
// byte, PKCS#1 v1.5 being deterministic), PKCS#1 v1.5 and OAEP encryption
// to OpenSSL's keys, and ECDSA with SHA-1 on the six curves both ways.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "foundation/facade/signature.h"
#include "pk_calls.h"
#include "support/openssl_keys.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

using tk_test::Pkey;
using MdCtx = tk_test::OpensslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;

// Pairs a facade code with the OpenSSL digest of the same signature scheme. md is the getter
// itself, called as row.md() where the digest is needed.
struct RsaCode {
  int code;
  const EVP_MD* (*md)();
};
const RsaCode kRsaCodes[] = {
    {1, EVP_md5}, {2, EVP_sha1}, {8, EVP_sha256}, {9, EVP_sha384}, {10, EVP_sha512}};

// Serves RSA and ECDSA keys alike, since the digest and key alone choose the scheme. Failures are
// recorded with EXPECT, so the caller still gets a value back and goes on.
Bytes openssl_sign(EVP_PKEY* key, const EVP_MD* md, const Bytes& message) {
  MdCtx ctx(EVP_MD_CTX_new());
  EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key), 1);
  std::size_t length = 0;
  // With a null buffer the call only reports the largest size the signature may have.
  EXPECT_EQ(EVP_DigestSign(ctx.get(), nullptr, &length, message.data(), message.size()), 1);
  Bytes sig(length);
  EXPECT_EQ(EVP_DigestSign(ctx.get(), sig.data(), &length, message.data(), message.size()), 1);
  // An ECDSA signature in DER varies in length and can be shorter than the size reported first;
  // without the cut it would carry trailing zero bytes.
  sig.resize(length);
  return sig;
}

// EVP_DigestVerify gives 1 for a match, 0 for a wrong signature and possibly a negative value for
// other errors, so only the comparison with 1 makes a usable bool.
bool openssl_verifies(EVP_PKEY* key, const EVP_MD* md, const Bytes& message, const Bytes& sig) {
  MdCtx ctx(EVP_MD_CTX_new());
  EXPECT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key), 1);
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

Pkey openssl_rsa(int bits) {
  // The key size is a variadic argument that OpenSSL reads as size_t. No conversion happens there,
  // so an int must be cast.
  return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)));
}

// Our key pair (PKCS#1 DER) of an OpenSSL RSA key.
KeyPair our_rsa(EVP_PKEY* key) {
  KeyPair pair;
  pair.rc = 0;
  pair.publicKey = tk_test::i2d(i2d_PublicKey, key);
  pair.privateKey = tk_test::i2d(i2d_PrivateKey, key);
  return pair;
}

// The parameters and the public key go in as null: the RSA and ECDSA codes used here sign with the
// private key alone. curve is 0 for RSA.
Bytes our_sign(T_CONTEXT* ctx, int code, const KeyPair& pair, const Bytes& message, int curve) {
  const CSSM_DATA priv = data_of(pair.privateKey), data = data_of(message);
  CSSM_DATA out{0, nullptr};
  EXPECT_EQ(T_SignData(ctx, code, curve, nullptr, &priv, nullptr, &data, &out), 0);
  return take(out);
}

// Returns the facade's code instead of checking it, because callers expect success, any failure or
// one exact failure.
int our_verify(T_CONTEXT* ctx, int code, const KeyPair& pair, const Bytes& message,
               const Bytes& signature, int curve) {
  const CSSM_DATA pub = data_of(pair.publicKey), data = data_of(message), sig = data_of(signature);
  return T_VerifyData(ctx, code, curve, nullptr, &pub, &data, &sig);
}

class AgainstOpenssl : public ::testing::Test {
 protected:
  tk_test::ContextPtr ctx = tk_test::open_context();
  const Bytes message = bytes_of("signed on one side, verified on the other");
};

TEST_F(AgainstOpenssl, RsaSignaturesAreOpensslsByteForByte) {
  for (const int bits : {1024, 2048, 3072}) {
    SCOPED_TRACE(bits);
    const Pkey key = openssl_rsa(bits);
    const KeyPair pair = our_rsa(key.get());
    for (const RsaCode& row : kRsaCodes) {
      SCOPED_TRACE(row.code);
      const Bytes theirs = openssl_sign(key.get(), row.md(), message);
      EXPECT_EQ(to_hex(our_sign(ctx.get(), row.code, pair, message, 0)), to_hex(theirs));
      EXPECT_EQ(our_verify(ctx.get(), row.code, pair, message, theirs, 0), 0);
      Bytes tampered = theirs;
      // Flips one bit in the middle, byte 64 of 128 for a 1024-bit key. The leading bytes stay, so
      // the number practically always remains below the modulus. What it opens to is
      // unpredictable, so any failure code will do.
      tampered[tampered.size() / 2] ^= 0x10;
      EXPECT_NE(our_verify(ctx.get(), row.code, pair, message, tampered, 0), 0);
    }
  }
}

TEST_F(AgainstOpenssl, OpensslVerifiesSignaturesOfOurKeys) {
  // One pair serves all the codes: the SHA-1 code given to the generator does not tie the key to
  // that digest.
  const KeyPair pair = generate(ctx.get(), T_PK_RSA_SHA1, 2048);
  ASSERT_EQ(pair.rc, 0);
  const Pkey key = tk_test::d2i_private(EVP_PKEY_RSA, pair.privateKey);
  ASSERT_NE(key, nullptr);
  for (const RsaCode& row : kRsaCodes) {
    SCOPED_TRACE(row.code);
    const Bytes ours = our_sign(ctx.get(), row.code, pair, message, 0);
    EXPECT_TRUE(openssl_verifies(key.get(), row.md(), message, ours));
  }
}

TEST_F(AgainstOpenssl, OpensslsEncryptionsToOurKeyFormsOpen) {
  const Pkey key = openssl_rsa(2048);
  const KeyPair pair = our_rsa(key.get());
  const Bytes secret = bytes_of("content-encryption key");
  for (const int padding : {RSA_PKCS1_PADDING, RSA_PKCS1_OAEP_PADDING}) {
    SCOPED_TRACE(padding);
    tk_test::PkeyCtx enc(EVP_PKEY_CTX_new(key.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_encrypt_init(enc.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(enc.get(), padding), 1);
    // A 2048-bit key gives 256-byte blocks. length goes in as the room in the buffer and comes out
    // as the bytes written.
    std::size_t length = 256;
    Bytes sealed(length);
    ASSERT_EQ(EVP_PKEY_encrypt(enc.get(), sealed.data(), &length, secret.data(), secret.size()), 1);
    sealed.resize(length);
    // run() calls functions of four arguments. The OAEP functions take one more, so a lambda fills
    // it with null.
    const Result opened =
        padding == RSA_PKCS1_PADDING
            ? run(T_RSA_PrivateDecrypt, ctx.get(), pair.privateKey, sealed)
            : run([](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                     CSSM_DATA* o) { return T_RSA_OAEPDecrypt(c, k, i, nullptr, o); },
                  ctx.get(), pair.privateKey, sealed);
    EXPECT_EQ(opened.rc, 0);
    EXPECT_EQ(opened.bytes, secret);
  }
  // And ours open with OpenSSL.
  const Result sealed = run([](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                               CSSM_DATA* o) { return T_RSA_OAEPEncrypt(c, k, i, nullptr, o); },
                            ctx.get(), pair.publicKey, secret);
  ASSERT_EQ(sealed.rc, 0);
  tk_test::PkeyCtx dec(EVP_PKEY_CTX_new(key.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_decrypt_init(dec.get()), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(dec.get(), RSA_PKCS1_OAEP_PADDING), 1);
  std::size_t length = 256;
  // The buffer has room for a whole 256-byte block, although only the 22 bytes of secret come
  // back; the resize below cuts it to those.
  Bytes opened(length);
  ASSERT_EQ(
      EVP_PKEY_decrypt(dec.get(), opened.data(), &length, sealed.bytes.data(), sealed.bytes.size()),
      1);
  opened.resize(length);
  EXPECT_EQ(opened, secret);
}

// id is the facade's number for the curve and group is OpenSSL's name for it. Apart from secp160r1
// these are binary-field curves, which an OpenSSL built without them cannot supply.
struct Curve {
  int id;
  const char* group;
};
const Curve kCurves[] = {{3, "sect163k1"},  {5, "c2pnb163v1"},  {7, "secp160r1"},
                         {11, "sect163r2"}, {21, "c2pnb163v2"}, {22, "c2pnb163v3"}};

TEST_F(AgainstOpenssl, EcdsaSha1BothWaysOnTheSixCurves) {
  for (const Curve& curve : kCurves) {
    SCOPED_TRACE(curve.group);
    // For an elliptic-curve code the last argument is the curve number, where the RSA test above
    // passes the key size in bits.
    const KeyPair pair = generate(ctx.get(), T_PK_ECDSA_SHA1, curve.id);
    ASSERT_EQ(pair.rc, 0);
    const Pkey key = tk_test::openssl_ec_key(curve.group, pair.privateKey, pair.publicKey);
    ASSERT_NE(key, nullptr);
    // Unlike the RSA signatures, these are not compared byte for byte, as ECDSA takes a fresh
    // random number each time. Each side verifies the other's instead.
    const Bytes ours = our_sign(ctx.get(), T_PK_ECDSA_SHA1, pair, message, curve.id);
    EXPECT_TRUE(openssl_verifies(key.get(), EVP_sha1(), message, ours));
    const Bytes theirs = openssl_sign(key.get(), EVP_sha1(), message);
    EXPECT_EQ(our_verify(ctx.get(), T_PK_ECDSA_SHA1, pair, message, theirs, curve.id), 0);
    // The signature is a good one for another message, so 80014 reports the mismatch and not a
    // malformed input.
    EXPECT_EQ(our_verify(ctx.get(), T_PK_ECDSA_SHA1, pair, bytes_of("other"), theirs, curve.id),
              80014);
  }
}

}  // namespace
}  // namespace facade_test
