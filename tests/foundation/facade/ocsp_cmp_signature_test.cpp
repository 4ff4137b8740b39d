// The OCSP and CMP signature families: how each reads the codes (9 and 10
// above all), their own result codes, the AlgorithmIdentifier makers, and
// the byte-for-byte DigestInfo check they share with the signature facade.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/signature.h"
#include "pk_calls.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

// Fixture that puts one toolkit context behind both families: vctx and cmctx point at the same
// one-field record, so a code set through either shows up in ctx->lastError. The helpers wrap the
// calls so that a signature made by one family, or by the signature facade, can be handed to the
// verifier of the other.
class Families : public ::testing::Test {
 protected:
  tk_test::ContextPtr ctx = tk_test::open_context();
  // The order of these members matters: they are initialized as declared, so ctx has to exist
  // before record takes its pointer, and record before the two casts take its address.
  OwnerOnly record{ctx.get()};
  T_VERIFY_CONTEXT* vctx = reinterpret_cast<T_VERIFY_CONTEXT*>(&record);
  T_CERTMGR_CONTEXT* cmctx = reinterpret_cast<T_CERTMGR_CONTEXT*>(&record);
  const Bytes message = bytes_of("tbsRequest");

  // Generated on the first call and then shared by the tests of this fixture. The temporary
  // context may go away, because KeyPair holds its own copies of the key bytes.
  static const KeyPair& rsa() {
    static const KeyPair pair = [] {
      tk_test::ContextPtr c = tk_test::open_context();
      return generate(c.get(), T_PK_RSA_SHA1, 1024);
    }();
    return pair;
  }

  // Signatures by the signature facade, whose digests are the reference.
  Bytes facade_signature(int code, const KeyPair& pair) {
    const CSSM_DATA priv = data_of(pair.privateKey), data = data_of(message),
                    params = data_of(pair.params);
    CSSM_DATA out{0, nullptr};
    // EXPECT rather than ASSERT, since ASSERT can only stand in a function returning void. After a
    // failure the test goes on with whatever out holds.
    EXPECT_EQ(T_SignData(ctx.get(), code, 0, &params, &priv, nullptr, &data, &out), 0);
    return take(out);
  }

  Result ocsp_sign(int code, const KeyPair& pair, int curve = 0) {
    const CSSM_DATA priv = data_of(pair.privateKey), pub = data_of(pair.publicKey),
                    data = data_of(message), params = data_of(pair.params);
    CSSM_DATA out{0, nullptr};
    const int rc = T_OCSP_Sign(vctx, code, curve, &params, &priv, &pub, &data, &out);
    return {rc, take(out)};
  }
  Result cmp_sign(int code, const KeyPair& pair, int curve = 0) {
    const CSSM_DATA priv = data_of(pair.privateKey), pub = data_of(pair.publicKey),
                    data = data_of(message), params = data_of(pair.params);
    CSSM_DATA out{0, nullptr};
    // T_CMP_Sign takes the keys first and the parameters after them, T_OCSP_Sign the parameters
    // first. All are CSSM_DATA pointers, so the compiler does not notice a swap.
    const int rc = T_CMP_Sign(cmctx, code, curve, &priv, &pub, &params, &data, &out);
    return {rc, take(out)};
  }
  int ocsp_verify(int code, const KeyPair& pair, const Bytes& sig, int curve = 0) {
    const CSSM_DATA pub = data_of(pair.publicKey), data = data_of(message), s = data_of(sig);
    CSSM_DATA params = data_of(pair.params);
    const int rc = T_OCSP_VerifySignature(vctx, code, curve, &params, &pub, &data, &s);
    // A pointer other than the one passed in means that the verifier replaced the buffer with a
    // block of its own, which take releases. An unchanged pointer still belongs to pair.params and
    // must not be freed.
    if (params.Data != data_of(pair.params).Data) take(params);  // the built-in set, handed out
    return rc;
  }
  int cmp_verify(int code, const KeyPair& pair, const Bytes& sig, int curve = 0) {
    const CSSM_DATA pub = data_of(pair.publicKey), data = data_of(message), s = data_of(sig);
    CSSM_DATA params = data_of(pair.params);
    const int rc = T_CMP_VerifySignature(cmctx, code, curve, &params, &pub, &data, &s);
    if (params.Data != data_of(pair.params).Data) take(params);  // the built-in set, handed out
    return rc;
  }
  // Recovers the block under an RSA signature. The result code is dropped, so a failed opening
  // shows only in the bytes.
  Bytes opened(const Bytes& sig) {
    return run(TI_RSA_PublicDecrypt, ctx.get(), rsa().publicKey, sig).bytes;
  }
};

TEST_F(Families, RsaDigestsByFamilyAndDirection) {
  // Verifying: OCSP reads 9 and 10 as SHA-384 and SHA-512 (certificate and
  // CRL signatures), CMP as KCDSA and SHA-1.
  EXPECT_EQ(ocsp_verify(9, rsa(), facade_signature(9, rsa())), 0);
  EXPECT_EQ(ocsp_verify(10, rsa(), facade_signature(10, rsa())), 0);
  EXPECT_EQ(cmp_verify(10, rsa(), facade_signature(2, rsa())), 0);
  // This signature opens under the key, but the digest inside is not the SHA-1 one that CMP
  // computes for 10. Hence 50024, the mismatch code, and not the 30029 of a signature that does
  // not open.
  EXPECT_EQ(cmp_verify(10, rsa(), facade_signature(10, rsa())), 50024);
  EXPECT_EQ(cmp_verify(9, rsa(), facade_signature(9, rsa())), 30029);  // KCDSA path
  // Type 1 padding has no random part, so the same key, digest and message give the same octets.
  // That is why whole signatures can be compared with the facade's.
  for (const int code : {1, 2, 8}) {
    SCOPED_TRACE(code);
    const Bytes reference = facade_signature(code, rsa());
    EXPECT_EQ(ocsp_sign(code, rsa()).bytes, reference);
    EXPECT_EQ(cmp_sign(code, rsa()).bytes, reference);
    EXPECT_EQ(ocsp_verify(code, rsa(), reference), 0);
    EXPECT_EQ(cmp_verify(code, rsa(), reference), 0);
  }
  // Signing: 10 is SHA-1 in both families.
  EXPECT_EQ(ocsp_sign(10, rsa()).bytes, facade_signature(2, rsa()));
  EXPECT_EQ(cmp_sign(10, rsa()).bytes, facade_signature(2, rsa()));
  EXPECT_EQ(ocsp_sign(0, rsa()).rc, 60003);
  const CSSM_DATA priv = data_of(rsa().privateKey), data = data_of(message);
  CSSM_DATA out{0, nullptr};
  // A code without a digest gives 60003 in the CMP family as well, and the signer leaves it in the
  // context reached through cmctx.
  EXPECT_EQ(TI_CMP_RSASign(cmctx, 0, &priv, &data, &out), 60003);
  EXPECT_EQ(ctx->lastError, 60003);
  // TI_OCSP_RSASign with 8 signs what the sha256WithRSAEncryption
  // identifier announces.
  ASSERT_EQ(TI_OCSP_RSASign(vctx, 8, &priv, &data, &out), 0);
  // 38 hex digits are 19 octets: the part of the DigestInfo in front of the 32-octet digest.
  // Comparing just these fixes the announced algorithm without computing the digest here.
  EXPECT_EQ(to_hex(opened(take(out))).substr(0, 38), "3031300d060960864801650304020105000420");
}

TEST_F(Families, KcdsaAndEllipticCurvePaths) {
  const KeyPair kcdsa = generate(ctx.get(), T_PK_KCDSA_SHA1, 1024);
  // Code 9 is KCDSA with SHA-1 for the OCSP signer and both CMP functions.
  const Result byOcsp = ocsp_sign(9, kcdsa);
  ASSERT_EQ(byOcsp.rc, 0);
  // The OCSP verifier reads 9 as an RSA digest, so what the OCSP signer made under 9 has to be
  // verified under 4.
  EXPECT_EQ(ocsp_verify(4, kcdsa, byOcsp.bytes), 0);
  EXPECT_EQ(cmp_verify(9, kcdsa, byOcsp.bytes), 0);
  EXPECT_EQ(ocsp_verify(5, kcdsa, byOcsp.bytes), 30029);
  // The pair was generated for T_PK_KCDSA_SHA1 and serves code 11 too: the digest is chosen for
  // each signature and is not bound to the key.
  const Result byCmp = cmp_sign(11, kcdsa);
  EXPECT_EQ(cmp_verify(11, kcdsa, byCmp.bytes), 0);
  KeyPair noParams = kcdsa;
  noParams.params.clear();
  // Signing needs the domain parameters from the caller and does not fall back on the built-in
  // set, as verification with an empty buffer does.
  EXPECT_EQ(cmp_sign(5, noParams).rc, 30030);

  for (const int code : {15, 16}) {
    SCOPED_TRACE(code);
    const KeyPair ec = generate(ctx.get(), code, 5);
    const Result sig = cmp_sign(code, ec, 5);
    ASSERT_EQ(sig.rc, 0);
    EXPECT_EQ(ocsp_verify(code, ec, sig.bytes, 5), 0);
    // The caller names the curve. A key and signature made on curve 5 fail as a bad signature when
    // read on 7, while the unknown curve 99 already stops the signer, with 30030.
    EXPECT_EQ(cmp_verify(code, ec, sig.bytes, 7), 30029);
    EXPECT_EQ(ocsp_sign(code, ec, 99).rc, 30030);
  }
}

TEST_F(Families, DigestInfoFaultsAndDetailTexts) {
  const CSSM_DATA pub = data_of(rsa().publicKey), data = data_of(message);
  // One digest byte short of the computed SHA-1 digest.
  const Bytes full = opened(facade_signature(2, rsa()));
  // Dropping the last octet means lowering both lengths around it: the outer one at index 1 from
  // 33 to 32, the digest's at index 14 from 20 to 19. The DER stays well formed, so the comparison
  // is what fails, not the decoding.
  Bytes shorter(full.begin(), full.end() - 1);
  shorter[1] = 0x20;
  shorter[14] = 0x13;
  const Bytes shortSig = run(TI_RSA_PrivateEncrypt, ctx.get(), rsa().privateKey, shorter).bytes;
  const CSSM_DATA s1 = data_of(shortSig);
  EXPECT_EQ(TI_OCSP_RSAVerify(vctx, 2, &pub, &data, &s1), 50024);
  EXPECT_EQ(TI_CMP_RSAVerify(cmctx, 2, &pub, &data, &s1), 50024);

  // The padding of this block is right and only its content is no DER, so the opening succeeds and
  // the decoder's 10002 comes back.
  const Bytes garbage =
      run(TI_RSA_PrivateEncrypt, ctx.get(), rsa().privateKey, bytes_of("no DigestInfo")).bytes;
  const CSSM_DATA s2 = data_of(garbage);
  for (const bool ocsp : {true, false}) {
    // A known text is planted before each call, so that a changed text proves the failing call
    // wrote its own.
    std::strcpy(ctx->detailText, "stale");
    EXPECT_EQ(ocsp ? TI_OCSP_RSAVerify(vctx, 2, &pub, &data, &s2)
                   : TI_CMP_RSAVerify(cmctx, 2, &pub, &data, &s2),
              10002);
    EXPECT_STRNE(ctx->detailText, "stale");
  }

  const Bytes noise(128, 0x33);
  const CSSM_DATA s3 = data_of(noise);
  EXPECT_EQ(TI_OCSP_RSAVerify(vctx, 2, &pub, &data, &s3), 30029);

  // A digest that cannot be made: each family's own code.
  T_ASN1_SESSION* session = ctx->session;
  // Only EXPECT may stand between here and the restoring line: an ASSERT would return early and
  // leave the context to be torn down without its session.
  ctx->session = nullptr;
  EXPECT_EQ(TI_OCSP_RSAVerify(vctx, 2, &pub, &data, &s1), 50044);
  EXPECT_EQ(TI_CMP_RSAVerify(cmctx, 2, &pub, &data, &s1), 80005);
  ctx->session = session;
}

TEST_F(Families, MissingContextsAndArguments) {
  const CSSM_DATA key = data_of(rsa().privateKey), data = data_of(message), empty{0, nullptr};
  CSSM_DATA out{0, nullptr};
  asn1::AlgorithmIdentifier alg;
  EXPECT_EQ(T_OCSP_Sign(nullptr, 2, 0, nullptr, &key, nullptr, &data, &out), 50000);
  EXPECT_EQ(TI_OCSP_RSASign(nullptr, 2, &key, &data, &out), 50000);
  EXPECT_EQ(T_OCSP_VerifySignature(nullptr, 2, 0, nullptr, &key, &data, &data), 50000);
  EXPECT_EQ(TI_OCSP_RSAVerify(nullptr, 2, &key, &data, &data), 50000);
  EXPECT_EQ(T_OCSP_MakeSigAlgId(nullptr, nullptr, 2, 0, nullptr, &alg), 50000);
  EXPECT_EQ(T_CMP_Sign(nullptr, 2, 0, &key, nullptr, nullptr, &data, &out), 80000);
  EXPECT_EQ(TI_CMP_RSASign(nullptr, 2, &key, &data, &out), 80000);
  EXPECT_EQ(T_CMP_VerifySignature(nullptr, 2, 0, nullptr, &key, &data, &data), 80000);
  EXPECT_EQ(TI_CMP_RSAVerify(nullptr, 2, &key, &data, &data), 80000);
  EXPECT_EQ(T_CMP_MakeSigAlgId(nullptr, nullptr, 2, 0, &alg), 80000);
  EXPECT_EQ(T_OCSP_Sign(vctx, 2, 0, nullptr, &key, nullptr, &empty, &out), 50001);
  // The empty buffer is the signature here and the message in the line above; both count as a
  // missing argument. The code then read from lastError is the CMP one, which has replaced the
  // OCSP family's 50001.
  EXPECT_EQ(T_CMP_VerifySignature(cmctx, 2, 0, nullptr, &key, &data, &empty), 80001);
  EXPECT_EQ(ctx->lastError, 80001);
}

TEST_F(Families, AlgorithmIdentifiers) {
  struct Row {
    int code;
    const char* oid;  // empty: 60004
  };
  const Row ocsp[] = {{0, ""},
                      {1, "1.2.840.113549.1.1.4"},
                      {2, "1.2.840.113549.1.1.5"},
                      {3, ""},
                      {4, "1.2.410.200004.1.9"},
                      {5, "1.2.410.200004.1.8"},
                      {8, "1.2.840.113549.1.1.11"},
                      {9, ""},
                      {10, ""},
                      {11, "1.2.410.200004.1.27"},
                      {16, ""}};
  // Arbitrary text, not DER: the makers succeed with it and leave the parameters absent.
  const Bytes kcdsaParams = bytes_of("parameters are not carried");
  const CSSM_DATA params = data_of(kcdsaParams);
  for (const Row& row : ocsp) {
    SCOPED_TRACE(row.code);
    asn1::AlgorithmIdentifier alg;
    const int rc = T_OCSP_MakeSigAlgId(vctx, nullptr, row.code, 0, &params, &alg);
    if (*row.oid == '\0') {
      EXPECT_EQ(rc, 60004);
      // A code refused by OCSP is not tried on CMP, because the families differ there: 16 gives
      // 60004 here, yet T_CMP_MakeSigAlgId has an identifier for it further down.
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(alg.algorithm.text(), row.oid);
    EXPECT_FALSE(alg.parameters.has_value());
    asn1::AlgorithmIdentifier cmp;
    ASSERT_EQ(T_CMP_MakeSigAlgId(cmctx, nullptr, row.code, 0, &cmp), 0);
    EXPECT_EQ(cmp, alg);
  }
  const std::pair<int, const char*> curves[] = {
      {3, "06052b81040001"}, {5, "06082a8648ce3d030001"}, {7, "06052b81040008"}};
  for (const auto& [curve, der] : curves) {
    SCOPED_TRACE(curve);
    asn1::AlgorithmIdentifier alg;
    // Despite its name, this maker does fill the parameters for ECDSA, with the encoded object
    // identifier of the curve. The CMP maker below leaves them absent for the same code.
    ASSERT_EQ(T_OCSP_MakeSigAlgIdWithoutParams(vctx, nullptr, 15, curve, &alg), 0);
    EXPECT_EQ(alg.algorithm.text(), "1.2.840.10045.4.1");
    ASSERT_TRUE(alg.parameters.has_value());
    EXPECT_EQ(to_hex(alg.parameters->encoding), der);
  }
  asn1::AlgorithmIdentifier alg;
  // A curve can be usable for signing and still have no identifier: 11 is refused here although
  // TI_EC_Sign accepts it.
  EXPECT_EQ(T_OCSP_MakeSigAlgId(vctx, nullptr, 15, 11, nullptr, &alg), 60004);
  // Each elliptic-curve code names its own algorithm: a peer verifies an
  // EC-KCDSA proof of possession as EC-KCDSA, never as ECDSA.
  for (const auto& [code, oid] : {std::pair{15, "1.2.840.10045.4.1"},
                                  std::pair{16, "1.2.410.200004.1.100.4.2"}}) {
    asn1::AlgorithmIdentifier cmp;
    ASSERT_EQ(T_CMP_MakeSigAlgId(cmctx, nullptr, code, 3, &cmp), 0);
    EXPECT_EQ(cmp.algorithm.text(), oid);
    EXPECT_FALSE(cmp.parameters.has_value());
  }
  EXPECT_EQ(T_CMP_MakeSigAlgId(cmctx, nullptr, 9, 0, &alg), 60004);
}

}  // namespace
}  // namespace facade_test
