// DSA against OpenSSL's libcrypto: keys of either side in the other's
// hands encode alike, and signatures made by either side verify with the
// other.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "pubkey/dsa/dl_keys.h"
#include "pubkey/rsa/pkcs1.h"
#include "support/der_mutations.h"
#include "support/openssl_keys.h"
#include "support/seeded_random.h"

namespace {

using tk_test::Bytes;
using tk_test::DlKey;
using tk_test::dsa_sign;
using tk_test::dsa_verify;
using tk_test::to_hex;

using tk_test::i2d;
using tk_test::Pkey;
using Ctx = tk_test::PkeyCtx;

Bytes private_der(const DSA_KEY* key) {
  Bytes der(static_cast<std::size_t>(DSA_PrivateKeySize(key)));
  DSA_EncodePrivateKey(key, der.data());
  return der;
}

// The key reaches OpenSSL only as our private encoding, so a test that uses it also depends on
// that encoding being readable.
Pkey openssl_key(const DSA_KEY* key) {
  return tk_test::d2i_private(EVP_PKEY_DSA, private_der(key));
}

// Makes parameters first and a key from them second, each in its own context. A failed step does
// not stop the function, so callers must check that the result is not null.
Pkey openssl_generated(int L, int N) {
  Ctx pctx(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
  EVP_PKEY* params = nullptr;
  EXPECT_EQ(EVP_PKEY_paramgen_init(pctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx.get(), L), 1);
  EXPECT_EQ(EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx.get(), N), 1);
  EXPECT_EQ(EVP_PKEY_paramgen(pctx.get(), &params), 1);
  // Owns the parameters until the function returns. It is declared before kctx, so the context
  // that uses them is destroyed first.
  const Pkey owned(params);
  Ctx kctx(EVP_PKEY_CTX_new(params, nullptr));
  EVP_PKEY* key = nullptr;
  EXPECT_EQ(EVP_PKEY_keygen_init(kctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_keygen(kctx.get(), &key), 1);
  return Pkey(key);
}

Bytes openssl_sign(EVP_PKEY* key, const Bytes& digest, const EVP_MD* md = EVP_sha1()) {
  Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
  EXPECT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
  // EVP_PKEY_sign does not hash: it takes the digest as given, and md tells OpenSSL which length
  // to expect.
  EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), md), 1);
  std::size_t length = 0;
  // With a null output the call gives only the largest size a signature may need. The real one is
  // often shorter, since its INTEGERs vary in length, hence the resize after the second call.
  EXPECT_EQ(EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()), 1);
  Bytes signature(length);
  EXPECT_EQ(EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest.data(), digest.size()), 1);
  signature.resize(length);
  return signature;
}

// Returns OpenSSL's own result: 1 for a good signature, 0 for a wrong one, and possibly a negative
// value for an error such as a malformed encoding. Callers that expect a refusal therefore test
// for "not 1".
int openssl_verify(EVP_PKEY* key, const Bytes& digest, const Bytes& signature,
                   const EVP_MD* md = EVP_sha1()) {
  Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
  EXPECT_EQ(EVP_PKEY_verify_init(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), md), 1);
  return EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(),
                         digest.size());
}

// Signatures both ways over a few digests (SHA-1 of random messages).
void expect_interop(DSA_KEY* ours, EVP_PKEY* theirs) {
  // The fixed seed gives the same messages on each run, though the keys and signatures differ.
  tk_test::SeededRandom random(186);
  for (int i = 0; i < 4; ++i) {
    const Bytes message = random.bytes(random.between(0, 100));
    Bytes digest(20);
    ASSERT_EQ(PK_HashById(PK_HASH_SHA1, message.data(), static_cast<int32_t>(message.size()),
                          digest.data(), 20),
              20);
    const Bytes mine = dsa_sign(digest, ours);
    EXPECT_EQ(openssl_verify(theirs, digest, mine), 1) << to_hex(mine);
    const Bytes its = openssl_sign(theirs, digest);
    EXPECT_EQ(dsa_verify(digest, its, ours), 1) << to_hex(its);
    // Octet 7 is among the leftmost 160 bits, so both signatures made above now belong to another
    // digest, and each side must refuse the other's.
    digest[7] ^= 0x10;
    EXPECT_NE(openssl_verify(theirs, digest, mine), 1);
    EXPECT_EQ(dsa_verify(digest, its, ours), 0);
  }
}

TEST(DsaAgainstOpenssl, OpensslKeyInOurHands) {
  const Pkey theirs = openssl_generated(1024, 160);
  ASSERT_TRUE(theirs);
  const Bytes der = i2d(i2d_PrivateKey, theirs.get());
  DlKey ours;
  ASSERT_EQ(DSA_DecodePrivateKey(ours, der.data(), static_cast<int32_t>(der.size())), 1);
  // Encoding the decoded key again must give OpenSSL's octets back, which covers the order of the
  // members as well as their values.
  EXPECT_EQ(to_hex(private_der(ours)), to_hex(der));
  // The parameters alone are a separate encoding in both libraries, so they are compared on their
  // own.
  const Bytes params = i2d(i2d_KeyParams, theirs.get());
  Bytes mine(static_cast<std::size_t>(DSA_ParamsSize(ours)));
  DSA_EncodeParams(ours, mine.data());
  EXPECT_EQ(to_hex(mine), to_hex(params));
  expect_interop(ours, theirs.get());
}

TEST(DsaAgainstOpenssl, OurKeyInOpensslsHands) {
  DlKey ours;
  ASSERT_EQ(DSA_GenerateParamsAndKey(ours, 1024, 160), 1);
  const Pkey theirs = openssl_key(ours);
  ASSERT_TRUE(theirs);
  // Its full check of the parameters and of the pair.
  Ctx check(EVP_PKEY_CTX_new(theirs.get(), nullptr));
  EXPECT_EQ(EVP_PKEY_param_check(check.get()), 1);
  EXPECT_EQ(EVP_PKEY_pairwise_check(check.get()), 1);
  // The way back: what OpenSSL read from our encoding must come out as the same octets.
  EXPECT_EQ(to_hex(i2d(i2d_PrivateKey, theirs.get())), to_hex(private_der(ours)));
  expect_interop(ours, theirs.get());
}

// Encodings of a valid signature that are not DER: OpenSSL refuses each,
// and so do we.
TEST(DsaAgainstOpenssl, NonDerSignaturesRefusedByBoth) {
  DlKey ours;
  ASSERT_EQ(DSA_GenerateParamsAndKey(ours, 1024, 160), 1);
  const Pkey theirs = openssl_key(ours);
  ASSERT_TRUE(theirs);
  Bytes digest(20, 0x3C);
  const Bytes signature = dsa_sign(digest, ours);
  // Both libraries must take the proper encoding; only then do the refusals below speak of the
  // form and not of the key or digest.
  ASSERT_EQ(openssl_verify(theirs.get(), digest, signature), 1);
  for (const tk_test::NonDerForm& form : tk_test::non_der_forms(signature)) {
    SCOPED_TRACE(form.what);
    EXPECT_NE(openssl_verify(theirs.get(), digest, form.encoding), 1) << to_hex(form.encoding);
    EXPECT_EQ(dsa_verify(digest, form.encoding, ours), 0) << to_hex(form.encoding);
  }
}

// 2048/224 with SHA-256: the digest is longer than q, and both sides use
// its leftmost 224 bits.
TEST(DsaAgainstOpenssl, DigestLongerThanQ) {
  const Pkey theirs = openssl_generated(2048, 224);
  ASSERT_TRUE(theirs);
  const Bytes der = i2d(i2d_PrivateKey, theirs.get());
  DlKey ours;
  ASSERT_EQ(DSA_DecodePrivateKey(ours, der.data(), static_cast<int32_t>(der.size())), 1);
  // With 224 bits in q and 256 in the digest, the last four octets do not count. Were q longer,
  // the test would pass without ever cutting a digest.
  ASSERT_EQ(MP_BitLength(&ours->q), 224);
  tk_test::SeededRandom random(1864);
  for (int i = 0; i < 4; ++i) {
    const Bytes message = random.bytes(random.between(0, 100));
    Bytes digest(32);
    ASSERT_EQ(PK_HashById(PK_HASH_SHA256, message.data(), static_cast<int32_t>(message.size()),
                          digest.data(), 32),
              32);
    const Bytes mine = dsa_sign(digest, ours);
    // SHA-256 has to be named here and in openssl_sign: with the default SHA-1 OpenSSL would
    // expect 20 octets and not 32.
    EXPECT_EQ(openssl_verify(theirs.get(), digest, mine, EVP_sha256()), 1) << to_hex(mine);
    const Bytes its = openssl_sign(theirs.get(), digest, EVP_sha256());
    EXPECT_EQ(dsa_verify(digest, its, ours), 1) << to_hex(its);
  }
}

}  // namespace
