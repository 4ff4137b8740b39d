// ECDSA with SHA-1 against OpenSSL's libcrypto on the six curves: each
// side verifies the other's signatures, also under OpenSSL's compressed
// keys where ours reads them (native builds only).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "ec_scheme_util.h"
#include "pubkey/ec/ecdsa.h"
#include "support/openssl_keys.h"

namespace {

using ec_test::Bytes;
using ec_test::Curve;
using tk_test::Pkey;

using Bn = tk_test::OpensslPtr<BIGNUM, BN_free>;
using MdCtx = tk_test::OpensslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;

// Our key pair of a key OpenSSL generated, and its public key in the
// compressed form.
ec_test::KeyPair our_key(EVP_PKEY* key, Bytes* compressed) {
  // OpenSSL allocates the number because d starts as null, and owned then frees it.
  BIGNUM* d = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d), 1);
  const Bn owned(d);
  // BN_num_bytes leaves out leading zero bytes, so the scalar can be shorter than the curve's
  // order.
  Bytes scalar(static_cast<std::size_t>(BN_num_bytes(d)));
  BN_bn2bin(d, scalar.data());
  const auto pub = [key] {
    // 64 bytes are ample for an uncompressed point on these curves, at most 43 bytes; length then
    // gives the real size.
    Bytes q(64);
    std::size_t length = 0;
    EXPECT_EQ(
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, q.data(), q.size(), &length),
        1);
    q.resize(length);
    return q;
  };
  // The uncompressed key must be read first: the format set below is a property of the key object,
  // so later reads of the public key give the compressed form.
  const Bytes q = pub();
  EXPECT_EQ(EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                           OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_COMPRESSED),
            1);
  *compressed = pub();
  return {ec_test::private_key(scalar), q};
}

Bytes openssl_sign(EVP_PKEY* key, const Bytes& message) {
  MdCtx ctx(EVP_MD_CTX_new());
  EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key), 1);
  std::size_t length = 0;
  // With no buffer, this call reports only the largest possible size. The DER encoding varies with
  // r and s, so the second call may write less and the result is trimmed.
  EXPECT_EQ(EVP_DigestSign(ctx.get(), nullptr, &length, message.data(), message.size()), 1);
  Bytes sig(length);
  EXPECT_EQ(EVP_DigestSign(ctx.get(), sig.data(), &length, message.data(), message.size()), 1);
  sig.resize(length);
  return sig;
}

// Returns OpenSSL's own code: 1 for a match, 0 for a signature that does not fit the message, and
// possibly another value for other failures. Callers therefore compare with 0 or 1 exactly.
int openssl_verify(EVP_PKEY* key, const Bytes& message, const Bytes& sig) {
  MdCtx ctx(EVP_MD_CTX_new());
  EXPECT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key), 1);
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size());
}

// On the other three curves our verifier answers -1 to a compressed key, before any verdict on the
// signature.
bool reads_compressed(EC_CURVE_ID id) {
  return id == EC_SECT163K1 || id == EC_C2PNB163V1 || id == EC_SECP160R1;
}

TEST(EcdsaOpenSsl, OurSignaturesVerifyInOpenSsl) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    for (int i = 0; i < 3; ++i) {
      const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
      // The names in kCurves double as OpenSSL's curve names, here and in the key generation of
      // the next test.
      const Pkey theirs = tk_test::openssl_ec_key(nc.name, key.privateKey, key.publicKey);
      ASSERT_TRUE(theirs);
      // An empty message and one of 77 bytes, whose content changes with each key.
      for (const Bytes& message : {Bytes{}, Bytes(77, static_cast<uint8_t>(i))}) {
        const Bytes sig = ec_test::ecdsa_sign(c, message, key.privateKey);
        EXPECT_EQ(openssl_verify(theirs.get(), message, sig), 1);
        // One extra byte changes the hash while the signature stays well formed, so the answer
        // must be 0 rather than an error code.
        EXPECT_EQ(openssl_verify(theirs.get(), ec_test::cat({message, Bytes{1}}), sig), 0);
      }
    }
  }
}

TEST(EcdsaOpenSsl, OpenSslSignaturesVerifyHere) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    for (int i = 0; i < 3; ++i) {
      const Pkey theirs(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", nc.name));
      ASSERT_TRUE(theirs);
      Bytes compressed;
      const ec_test::KeyPair key = our_key(theirs.get(), &compressed);
      for (const Bytes& message : {Bytes{}, Bytes(77, static_cast<uint8_t>(i))}) {
        const Bytes sig = openssl_sign(theirs.get(), message);
        EXPECT_EQ(ec_test::ecdsa_verify(c, message, sig, key.publicKey), 1);
        // A key that cannot be read gives -1, which keeps it apart from the 0 of a signature that
        // fails.
        EXPECT_EQ(ec_test::ecdsa_verify(c, message, sig, compressed),
                  reads_compressed(nc.id) ? 1 : -1);
        EXPECT_EQ(ec_test::ecdsa_verify(c, ec_test::cat({message, Bytes{1}}), sig, key.publicKey),
                  0);
      }
      // OpenSSL's private key signs here too.
      EXPECT_EQ(openssl_verify(theirs.get(), {}, ec_test::ecdsa_sign(c, {}, key.privateKey)), 1);
    }
  }
}

}  // namespace
