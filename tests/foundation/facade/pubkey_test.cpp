// The public-key facade: key pairs by code, the RSA operations with their
// output sizes and failures, KCDSA and elliptic-curve signatures, EC
// encryption and the RSA key components.
#include <gtest/gtest.h>

#include "env/alloc.h"
#include "pk_calls.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

// The curve numbers that the elliptic-curve tests loop over. They are the toolkit's own numbering,
// not key sizes; 4, which is not in the list, serves below as the refused curve.
constexpr int kCurves[] = {3, 5, 7, 11, 21, 22};

// Fixture that gives each test a context of its own, so a lastError read in one test cannot come
// from another. Most checks follow one path: generate a pair, pass its copied bytes through run or
// a direct call, and compare the output, the result code and sometimes lastError.
class PubkeyFacade : public ::testing::Test {
 protected:
  tk_test::ContextPtr ctx = tk_test::open_context();
  // One 1024-bit RSA pair serves every RSA test of the program.
  static const KeyPair& rsa1024() {
    // A failed generation is not reported here: the pair keeps its rc, and the tests using it
    // would fail on their own checks.
    static const KeyPair pair = [] {
      tk_test::ContextPtr c = tk_test::open_context();
      return generate(c.get(), T_PK_RSA_SHA1, 1024);
    }();
    return pair;
  }
};

TEST_F(PubkeyFacade, RsaKeyPairsOfTheThreeSizesWorkAtTheirModulusLength) {
  // The third size, 1024, is covered by the shared pair after the loop.
  for (const int bits : {512, 2048}) {
    SCOPED_TRACE(bits);
    const KeyPair pair = generate(ctx.get(), T_PK_RSA_SHA256, bits);
    ASSERT_EQ(pair.rc, 0);
    EXPECT_TRUE(pair.params.empty());
    // T_RSA_PublicEncrypt has a fifth argument, the padding mode. The lambda fixes it at 2 to get
    // the four-argument form that run expects.
    const Result sealed = run([](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                                 CSSM_DATA* o) { return T_RSA_PublicEncrypt(c, k, i, o, 2); },
                              ctx.get(), pair.publicKey, bytes_of("session key"));
    ASSERT_EQ(sealed.rc, 0);
    // The output has the length of the modulus, whatever the input's: the 11 octets of the text
    // become 64 under 512 bits and 256 under 2048.
    EXPECT_EQ(sealed.bytes.size(), static_cast<std::size_t>(bits / 8));
  }
  const KeyPair& pair = rsa1024();
  ASSERT_EQ(pair.rc, 0);
  const Result sealed = run([](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                               CSSM_DATA* o) { return T_RSA_PublicEncrypt(c, k, i, o, 2); },
                            ctx.get(), pair.publicKey, bytes_of("session key"));
  EXPECT_EQ(sealed.bytes.size(), 128u);
  const Result opened = run(T_RSA_PrivateDecrypt, ctx.get(), pair.privateKey, sealed.bytes);
  EXPECT_EQ(opened.rc, 0);
  EXPECT_EQ(opened.bytes, bytes_of("session key"));
}

TEST_F(PubkeyFacade, CodesWithoutAKeyPairGenerateNothing) {
  // Having no key pair does not make a code useless: 9 and 10 are signature codes elsewhere, but
  // their keys are generated under other codes.
  for (const int code : {3, 6, 9, 10, 12, 17, -1}) {
    SCOPED_TRACE(code);
    const KeyPair pair = generate(ctx.get(), code, 1024);
    EXPECT_EQ(pair.rc, -1);
    EXPECT_TRUE(pair.publicKey.empty() && pair.privateKey.empty() && pair.params.empty());
  }
  // A known code with a size or curve it does not support gives 30003. An unknown code gives -1,
  // and so does a missing context.
  EXPECT_EQ(generate(ctx.get(), T_PK_RSA_SHA1, 1000).rc, 30003);
  EXPECT_EQ(generate(ctx.get(), T_PK_ECDSA_SHA1, 4).rc, 30003);
  EXPECT_EQ(generate(nullptr, T_PK_RSA_SHA1, 512).rc, -1);
}

TEST_F(PubkeyFacade, SignatureBlockOpensAndBadBlocksAreCodes) {
  const KeyPair& pair = rsa1024();
  const Bytes block = bytes_of("an encoded DigestInfo stands here");
  // The block is signed as it stands: no digest is computed and its content is not checked to be a
  // DigestInfo, so plain text will do.
  const Result signature = run(TI_RSA_PrivateEncrypt, ctx.get(), pair.privateKey, block);
  ASSERT_EQ(signature.rc, 0);
  EXPECT_EQ(signature.bytes.size(), 128u);
  const Result opened = run(TI_RSA_PublicDecrypt, ctx.get(), pair.publicKey, signature.bytes);
  EXPECT_EQ(opened.rc, 0);
  EXPECT_EQ(opened.bytes, block);

  // A type 1 block is not a type 2 block, and a type 2 block no signature.
  const Result notType2 = run(T_RSA_PrivateDecrypt, ctx.get(), pair.privateKey, signature.bytes);
  // The failure code names the operation rather than the cause: 30031 for decrypting with the
  // private key, 30029 for opening with the public key, 30028 for encrypting with the public key
  // and 30030 for signing.
  EXPECT_EQ(notType2.rc, 30031);
  EXPECT_TRUE(notType2.bytes.empty());
  EXPECT_EQ(ctx->lastError, 30031);
  const Result sealed = run([](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                               CSSM_DATA* o) { return T_RSA_PublicEncrypt(c, k, i, o, 2); },
                            ctx.get(), pair.publicKey, block);
  EXPECT_EQ(run(TI_RSA_PublicDecrypt, ctx.get(), pair.publicKey, sealed.bytes).rc, 30029);

  // Mode 1 pads with FF under the public exponent; another mode is refused.
  const Result mode1 = run([](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                              CSSM_DATA* o) { return T_RSA_PublicEncrypt(c, k, i, o, 1); },
                           ctx.get(), pair.publicKey, block);
  EXPECT_EQ(mode1.rc, 0);
  EXPECT_EQ(mode1.bytes.size(), 128u);
  const Result mode3 = run([](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                              CSSM_DATA* o) { return T_RSA_PublicEncrypt(c, k, i, o, 3); },
                           ctx.get(), pair.publicKey, block);
  EXPECT_EQ(mode3.rc, 30028);
}

TEST_F(PubkeyFacade, RsaOperationsRefuseMissingKeysAndInputs) {
  const KeyPair& pair = rsa1024();
  // A missing key and an empty input share 20007, which is kept apart from the 30030 of a key that
  // is present but cannot be used.
  EXPECT_EQ(run(TI_RSA_PrivateEncrypt, ctx.get(), Bytes{}, bytes_of("x")).rc, 20007);
  EXPECT_EQ(run(TI_RSA_PrivateEncrypt, ctx.get(), pair.privateKey, Bytes{}).rc, 20007);
  // The public key is no private key; garbage is no key at all.
  EXPECT_EQ(run(TI_RSA_PrivateEncrypt, ctx.get(), pair.publicKey, bytes_of("x")).rc, 30030);
  EXPECT_EQ(run(T_RSA_PrivateDecrypt, ctx.get(), bytes_of("garbage"), Bytes(128, 1)).rc, 30031);
  // More than k - 11 octets cannot be signed.
  EXPECT_EQ(run(TI_RSA_PrivateEncrypt, ctx.get(), pair.privateKey, Bytes(118, 1)).rc, 30030);
  EXPECT_EQ(run(TI_RSA_PrivateEncrypt, ctx.get(), pair.privateKey, Bytes(117, 1)).rc, 0);
  EXPECT_EQ(run(TI_RSA_PrivateEncrypt, nullptr, pair.privateKey, Bytes(1, 1)).rc, -1);
}

TEST_F(PubkeyFacade, OaepRoundTripsWithAndWithoutEncodingParameters) {
  const KeyPair& pair = rsa1024();
  const Bytes plain = bytes_of("key");
  for (const Bytes& label : {Bytes{}, bytes_of("label")}) {
    const CSSM_DATA key = data_of(pair.publicKey), in = data_of(plain), p = data_of(label);
    CSSM_DATA sealed{0, nullptr};
    // Without a label the encryption gets a null pointer and the decryption below an empty buffer.
    // The round trip shows that both stand for the same empty label.
    ASSERT_EQ(T_RSA_OAEPEncrypt(ctx.get(), &key, &in, label.empty() ? nullptr : &p, &sealed), 0);
    EXPECT_EQ(sealed.Length, 128u);
    const CSSM_DATA priv = data_of(pair.privateKey);
    CSSM_DATA opened{0, nullptr};
    EXPECT_EQ(T_RSA_OAEPDecrypt(ctx.get(), &priv, &sealed, &p, &opened), 0);
    EXPECT_EQ(take(opened), bytes_of("key"));
    const Bytes other = bytes_of("other");
    const CSSM_DATA wrong = data_of(other);
    // The label is not stored in readable form, so a wrong one shows only as a failed decryption,
    // with the same 30031 as bad padding, and no plaintext may come out.
    EXPECT_EQ(T_RSA_OAEPDecrypt(ctx.get(), &priv, &sealed, &wrong, &opened), 30031);
    EXPECT_EQ(opened.Data, nullptr);
    // Called just to release the block: sealed is the toolkit's own memory and has to last until
    // both decryptions have read it.
    take(sealed);
  }
}

TEST_F(PubkeyFacade, EllipticCurveSignaturesOnEveryCurve) {
  const Bytes message = bytes_of("signed on a curve");
  for (const int code : {T_PK_ECDSA_SHA1, T_PK_ECKCDSA_HAS160}) {
    for (const int curve : kCurves) {
      SCOPED_TRACE(std::to_string(code) + " curve " + std::to_string(curve));
      const KeyPair pair = generate(ctx.get(), code, curve);
      ASSERT_EQ(pair.rc, 0);
      const CSSM_DATA priv = data_of(pair.privateKey), pub = data_of(pair.publicKey),
                      data = data_of(message);
      CSSM_DATA sig{0, nullptr};
      ASSERT_EQ(TI_EC_Sign(ctx.get(), code, curve, &priv, &pub, &data, &sig), 0);
      const Bytes signature = take(sig);
      const CSSM_DATA s = data_of(signature);
      // TI_EC_Verify answers 1 for a good signature, unlike the calls where 0 means success. A
      // caller testing for 0 would turn the result round.
      EXPECT_EQ(TI_EC_Verify(ctx.get(), code, curve, &pub, &data, &s), 1);
      EXPECT_EQ(ctx->lastError, 0);
      const Bytes other = bytes_of("signed on a curvf");
      const CSSM_DATA o = data_of(other);
      // The messages differ in their last letter only. The return value is just required not to be
      // 1; the reason, 80014, stands in lastError.
      EXPECT_NE(TI_EC_Verify(ctx.get(), code, curve, &pub, &o, &s), 1);
      EXPECT_EQ(ctx->lastError, 80014);
      // Without the extra input EC-KCDSA computes the public key itself.
      ASSERT_EQ(TI_EC_Sign(ctx.get(), code, curve, &priv, nullptr, &data, &sig), 0);
      // s2 points into the toolkit's block instead of a copy, so sig may be released only after
      // the verification.
      const CSSM_DATA s2{sig.Length, sig.Data};
      EXPECT_EQ(TI_EC_Verify(ctx.get(), code, curve, &pub, &data, &s2), 1);
      take(sig);
    }
  }
  const KeyPair pair = generate(ctx.get(), T_PK_ECDSA_SHA1, 3);
  const CSSM_DATA priv = data_of(pair.privateKey), data = data_of(message);
  CSSM_DATA sig{0, nullptr};
  // Signing reports an unknown curve and a code that is not an elliptic-curve one alike, with -1,
  // and hands out no block.
  EXPECT_EQ(TI_EC_Sign(ctx.get(), T_PK_ECDSA_SHA1, 4, &priv, nullptr, &data, &sig), -1);
  EXPECT_EQ(TI_EC_Sign(ctx.get(), T_PK_RSA_SHA1, 3, &priv, nullptr, &data, &sig), -1);
  EXPECT_EQ(sig.Data, nullptr);
}

TEST_F(PubkeyFacade, KcdsaKeyPairsCarryTheirDomainParameters) {
  const Bytes message = bytes_of("KCDSA message");
  for (const int code : {T_PK_KCDSA_SHA1, T_PK_KCDSA_HAS160, T_PK_KCDSA_SHA256}) {
    SCOPED_TRACE(code);
    KeyPair pair = generate(ctx.get(), code, 1024);
    ASSERT_EQ(pair.rc, 0);
    EXPECT_EQ(pair.params.size(), 290u);  // the built-in 1024/160 set
    const CSSM_DATA priv = data_of(pair.privateKey), pub = data_of(pair.publicKey),
                    data = data_of(message);
    // Not const, because the verifier takes the parameters as a buffer it may fill, as the empty
    // one further down shows.
    CSSM_DATA params = data_of(pair.params);
    CSSM_DATA sig{0, nullptr};
    ASSERT_EQ(TI_KCDSA_Sign(ctx.get(), code, &priv, &params, &data, &sig), 0);
    const Bytes signature = take(sig);
    const CSSM_DATA s = data_of(signature);
    EXPECT_EQ(TI_KCDSA_Verify(ctx.get(), code, &pub, &params, &data, &s), 1);
    // Another digest does not verify.
    const int other = code == T_PK_KCDSA_HAS160 ? T_PK_KCDSA_SHA1 : T_PK_KCDSA_HAS160;
    EXPECT_EQ(TI_KCDSA_Verify(ctx.get(), other, &pub, &params, &data, &s), 0);
    EXPECT_EQ(ctx->lastError, 80014);

    // An empty parameter buffer verifies against the built-in set and
    // receives it.
    CSSM_DATA empty{0, nullptr};
    // This works because the generated pair uses the built-in set itself. The set handed back is a
    // new block that the caller has to release, which take does in the next line.
    EXPECT_EQ(TI_KCDSA_Verify(ctx.get(), code, &pub, &empty, &data, &s), 1);
    EXPECT_EQ(take(empty), pair.params);
  }
  const KeyPair big = generate(ctx.get(), T_PK_KCDSA_SHA256, 2048);
  ASSERT_EQ(big.rc, 0);
  // A lower bound, not an exact size: two 2048-bit numbers, the prime and the generator, already
  // take 512 octets before the subgroup order and the DER headers.
  EXPECT_GT(big.params.size(), 500u);  // 2048/256
}

TEST_F(PubkeyFacade, KcdsaCode9SignsWithSha1AndBadParametersAreRefused) {
  const KeyPair pair = generate(ctx.get(), T_PK_KCDSA_SHA1, 1024);
  const Bytes message = bytes_of("m");
  const CSSM_DATA priv = data_of(pair.privateKey), pub = data_of(pair.publicKey),
                  data = data_of(message);
  CSSM_DATA params = data_of(pair.params);
  CSSM_DATA sig{0, nullptr};
  // This constant is code 9, the name of an RSA digest. TI_KCDSA_Sign reads it as KCDSA with
  // SHA-1, which the verification under T_PK_KCDSA_SHA1 confirms.
  ASSERT_EQ(TI_KCDSA_Sign(ctx.get(), T_PK_RSA_SHA384, &priv, &params, &data, &sig), 0);
  const Bytes signature = take(sig);
  const CSSM_DATA s = data_of(signature);
  EXPECT_EQ(TI_KCDSA_Verify(ctx.get(), T_PK_KCDSA_SHA1, &pub, &params, &data, &s), 1);

  Bytes longer = pair.params;
  longer.push_back(0);
  // The view is taken after push_back, which may move the vector's storage and would leave an
  // earlier pointer dangling.
  CSSM_DATA bad = data_of(longer);
  // One octet after the complete encoding is enough for a refusal: the parameters have to fill the
  // whole buffer.
  EXPECT_EQ(TI_KCDSA_Sign(ctx.get(), T_PK_KCDSA_SHA1, &priv, &bad, &data, &sig), 20006);
  // The verifier returns 0 for unreadable parameters just as for a wrong signature. Only lastError
  // tells them apart: 20006 here, 80014 for a signature that does not match.
  EXPECT_EQ(TI_KCDSA_Verify(ctx.get(), T_PK_KCDSA_SHA1, &pub, &bad, &data, &s), 0);
  EXPECT_EQ(ctx->lastError, 20006);
}

TEST_F(PubkeyFacade, EllipticCurveEncryptionRoundTripsAndReportsFailures) {
  const Bytes secret = bytes_of("content-encryption key");
  for (const int curve : kCurves) {
    SCOPED_TRACE(curve);
    const KeyPair pair = generate(ctx.get(), T_PK_ECDSA_SHA1, curve);
    const Result sealed = run([curve](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                                      CSSM_DATA* o) { return T_EC_Encrypt(c, curve, k, i, o); },
                              ctx.get(), pair.publicKey, secret);
    ASSERT_EQ(sealed.rc, 0);
    // The ciphertext grows by the length of an encoded public key and is not rounded up to a
    // block: the 22 octets of the secret count as 22 on each of the curves.
    EXPECT_EQ(sealed.bytes.size(), pair.publicKey.size() + secret.size());
    const Result opened = run([curve](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i,
                                      CSSM_DATA* o) { return T_EC_Decrypt(c, curve, k, i, o); },
                              ctx.get(), pair.privateKey, sealed.bytes);
    EXPECT_EQ(opened.rc, 0);
    EXPECT_EQ(opened.bytes, secret);
  }
  const auto encrypt = [](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i, CSSM_DATA* o) {
    return T_EC_Encrypt(c, 3, k, i, o);
  };
  const KeyPair pair = generate(ctx.get(), T_PK_ECDSA_SHA1, 3);
  EXPECT_EQ(run(encrypt, ctx.get(), pair.publicKey, Bytes{}).rc, 30000);
  Bytes offCurve = pair.publicKey;
  // Changing one bit keeps the length and the leading octet intact, so it takes a check of the
  // point against the curve to refuse this key.
  offCurve.back() ^= 1;
  const Result refused = run(encrypt, ctx.get(), offCurve, secret);
  EXPECT_EQ(refused.rc, 30028);
  EXPECT_TRUE(refused.bytes.empty());
  const auto decrypt = [](T_CONTEXT* c, const CSSM_DATA* k, const CSSM_DATA* i, CSSM_DATA* o) {
    return T_EC_Decrypt(c, 3, k, i, o);
  };
  // Ten octets are too few to hold a point on the curve, and the decryption reports that with its
  // general failure code.
  EXPECT_EQ(run(decrypt, ctx.get(), pair.privateKey, Bytes(10, 4)).rc, 30031);
  EXPECT_EQ(run(encrypt, nullptr, pair.publicKey, secret).rc, -1);
}

TEST_F(PubkeyFacade, RsaComponentsComeOutAndGoBackIn) {
  const KeyPair& pair = rsa1024();
  CSSM_DATA parts[8] = {};
  const CSSM_DATA priv = data_of(pair.privateKey);
  ASSERT_EQ(T_GetRSAPrivateKeyParts(ctx.get(), &priv, &parts[0], &parts[1], &parts[2], &parts[3],
                                    &parts[4], &parts[5], &parts[6], &parts[7]),
            0);
  std::vector<Bytes> values;
  for (CSSM_DATA& part : parts) values.push_back(take(part));
  // The components are bare magnitudes: 128 octets for the modulus, without the leading 00 that a
  // DER INTEGER needs when the top bit is set. Index 1 is the public exponent, 65537, and index 3
  // a prime of half the modulus length.
  EXPECT_EQ(values[0].size(), 128u);
  EXPECT_EQ(values[1], (Bytes{0x01, 0x00, 0x01}));
  EXPECT_EQ(values[3].size(), 64u);

  uint8_t* der = nullptr;
  int derLength = 0;
  ASSERT_EQ(
      T_MakeRSAPublicKey(ctx.get(), values[1].data(), 3, values[0].data(), 128, &der, &derLength),
      0);
  EXPECT_EQ(Bytes(der, der + derLength), pair.publicKey);
  uint8_t *e = nullptr, *n = nullptr;
  int eLength = 0, nLength = 0;
  ASSERT_EQ(T_GetRSAPublicKeyParts(ctx.get(), der, derLength, &e, &eLength, &n, &nLength), 0);
  EXPECT_EQ(Bytes(e, e + eLength), values[1]);
  EXPECT_EQ(Bytes(n, n + nLength), values[0]);
  // These results are plain pointers with a length, so they are released one by one with T_Free,
  // which is called here without a context. der goes only after the parts have been read from it.
  T_Free(nullptr, der);
  T_Free(nullptr, e);
  T_Free(nullptr, n);

  // A malformed key is a code, not a set of empty components.
  const Bytes garbage = bytes_of("not a key");
  EXPECT_EQ(T_GetRSAPublicKeyParts(ctx.get(), garbage.data(), 9, &e, &eLength, &n, &nLength),
            30000);
  // e still held the address freed above, so a null pointer here proves that the failing call
  // cleared its outputs. Without that, a caller could free the old block twice.
  EXPECT_EQ(e, nullptr);
  const CSSM_DATA bad = data_of(garbage);
  EXPECT_EQ(T_GetRSAPrivateKeyParts(ctx.get(), &bad, &parts[0], &parts[1], &parts[2], &parts[3],
                                    &parts[4], &parts[5], &parts[6], &parts[7]),
            30000);
  EXPECT_EQ(parts[0].Data, nullptr);
}

}  // namespace
}  // namespace facade_test
