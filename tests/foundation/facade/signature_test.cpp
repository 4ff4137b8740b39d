// T_SignData and T_VerifyData: every RSA code signs the DigestInfo of its
// digest and verifies its own signatures; the byte-for-byte DigestInfo
// check; KCDSA and elliptic curves through the facade; the published KCDSA
// signatures and the Wycheproof PKCS#1 v1.5 verification file.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "env/alloc.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/signature.h"
#include "pk_calls.h"
#include "support/json.h"
#include "support/range_injection.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

struct Signed {
  int rc;
  Bytes signature;
};

// Passes parameters and both keys for every code, so one helper serves RSA, KCDSA and elliptic
// curves. A member the pair lacks goes in as an empty block, which the argument tests rely on.
Signed sign(T_CONTEXT* ctx, int code, const KeyPair& pair, const Bytes& message, int curve = 0) {
  const CSSM_DATA priv = data_of(pair.privateKey), pub = data_of(pair.publicKey),
                  data = data_of(message), params = data_of(pair.params);
  CSSM_DATA out{0, nullptr};
  const int rc = T_SignData(ctx, code, curve, &params, &priv, &pub, &data, &out);
  return {rc, take(out)};
}

int verify(T_CONTEXT* ctx, int code, const KeyPair& pair, const Bytes& message,
           const Bytes& signature, int curve = 0) {
  const CSSM_DATA pub = data_of(pair.publicKey), data = data_of(message), sig = data_of(signature);
  CSSM_DATA params = data_of(pair.params);
  return T_VerifyData(ctx, code, curve, &params, &pub, &data, &sig);
}

// The block a signature opens to.
Bytes opened(T_CONTEXT* ctx, const KeyPair& pair, const Bytes& signature) {
  // The return code is dropped; callers compare the bytes, so a failure shows as a mismatch.
  return run(TI_RSA_PublicDecrypt, ctx, pair.publicKey, signature).bytes;
}

// A signature over any block, made with the raw private-key operation.
Bytes sign_block(T_CONTEXT* ctx, const KeyPair& pair, const Bytes& block) {
  // Lets a test sign a block T_SignData would not build, so that the RSA step succeeds and only
  // the check of the block can refuse it.
  return run(TI_RSA_PrivateEncrypt, ctx, pair.privateKey, block).bytes;
}

Bytes digest(T_CONTEXT* ctx, int hash, const Bytes& message) {
  const CSSM_DATA in = data_of(message);
  CSSM_DATA out{0, nullptr};
  EXPECT_EQ(T_Digest(ctx, hash, &in, &out), 0);
  return take(out);
}

// a is taken by value and extended, so the caller's prefix stays as it was.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// DigestInfo prefixes (RFC 8017, 9.2 note 1; HAS-160 with its own OID).
const std::map<int, Bytes> kPrefixes = {
    {T_HASH_MD2, from_hex("3020300c06082a864886f70d020205000410")},
    {T_HASH_MD5, from_hex("3020300c06082a864886f70d020505000410")},
    {T_HASH_SHA1, from_hex("3021300906052b0e03021a05000414")},
    {T_HASH_HAS160, from_hex("3024300c06082a831a8c9a44010205000414")},
    {T_HASH_SHA256, from_hex("3031300d060960864801650304020105000420")},
    {T_HASH_SHA384, from_hex("3041300d060960864801650304020205000430")},
    {T_HASH_SHA512, from_hex("3051300d060960864801650304020305000440")},
};

class SignatureFacade : public ::testing::Test {
 protected:
  tk_test::ContextPtr ctx = tk_test::open_context();
  const Bytes message = bytes_of("the content to be signed");
  // The key pair is generated on first use and shared by the tests of this fixture, as key
  // generation is slow. It needs a context of its own, because the function is static and has no
  // fixture object. The pair is const; a test that wants to change it works on a copy.
  static const KeyPair& rsa() {
    static const KeyPair pair = [] {
      tk_test::ContextPtr c = tk_test::open_context();
      return generate(c.get(), T_PK_RSA_SHA1, 1024);
    }();
    return pair;
  }
};

TEST_F(SignatureFacade, EveryRsaCodeSignsTheDigestInfoOfItsDigest) {
  struct Row {
    int code;
    int hash;
  };
  // Code 6 verifies with HAS-160, the digest it signs with.
  const Row rows[] = {{1, T_HASH_MD5},     {2, T_HASH_SHA1},   {6, T_HASH_HAS160},
                      {7, T_HASH_SHA1},    {8, T_HASH_SHA256}, {9, T_HASH_SHA384},
                      {10, T_HASH_SHA512}, {12, T_HASH_SHA1},  {17, T_HASH_SHA1},
                      {-5, T_HASH_SHA1}};
  // Codes 7, 12, 17 and even -5 sign with SHA-1, as code 2 does, so a negative code is not refused
  // here.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const Signed s = sign(ctx.get(), row.code, rsa(), message);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(s.signature.size(), 128u);
    // For SHA-1 the opened block is 15 prefix bytes and 20 digest bytes, 35 in all: the outer
    // length 0x21 is 33, plus its own two header bytes.
    EXPECT_EQ(to_hex(opened(ctx.get(), rsa(), s.signature)),
              to_hex(concat(kPrefixes.at(row.hash), digest(ctx.get(), row.hash, message))));
    EXPECT_EQ(verify(ctx.get(), row.code, rsa(), message, s.signature), 0);
    EXPECT_EQ(ctx->lastError, 0);
    EXPECT_EQ(verify(ctx.get(), row.code, rsa(), bytes_of("other content"), s.signature), 50024);
  }
}

TEST_F(SignatureFacade, Md2IsVerifiedButNotSigned) {
  const Signed s = sign(ctx.get(), T_PK_RSA_MD2, rsa(), message);
  EXPECT_EQ(s.rc, 60003);
  EXPECT_TRUE(s.signature.empty());
  // T_SignData makes no MD2 signature to verify, so one is built by hand from the prefix and
  // digest.
  const Bytes md2 = sign_block(
      ctx.get(), rsa(), concat(kPrefixes.at(T_HASH_MD2), digest(ctx.get(), T_HASH_MD2, message)));
  EXPECT_EQ(verify(ctx.get(), T_PK_RSA_MD2, rsa(), message, md2), 0);
}

TEST_F(SignatureFacade, TheOpenedBlockMustBeExactlyTheExpectedDigestInfo) {
  const Bytes sha1 = digest(ctx.get(), T_HASH_SHA1, message);
  const Bytes good = concat(kPrefixes.at(T_HASH_SHA1), sha1);
  // The control case: a correct block signed this way passes, so the refusals below come from the
  // changed bytes. They give 50024 when the block is a well-formed DigestInfo but not the expected
  // one, 10002 when it is no DigestInfo, and 30029 when the signature does not open.
  ASSERT_EQ(verify(ctx.get(), 2, rsa(), message, sign_block(ctx.get(), rsa(), good)), 0);

  // The right digest under another algorithm identifier.
  const Bytes otherOid = concat(from_hex("3021300906052b0e03021d05000414"), sha1);
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, sign_block(ctx.get(), rsa(), otherOid)), 50024);
  // Without the NULL parameters.
  const Bytes noNull = concat(from_hex("301f300706052b0e03021a0414"), sha1);
  // Dropping 05 00 takes two from both enclosing lengths, 0x21 to 0x1f and 0x09 to 0x07. The block
  // stays well-formed, hence 50024 and not 10002.
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, sign_block(ctx.get(), rsa(), noNull)), 50024);
  // One digest byte short, and an empty digest.
  const Bytes shortDigest =
      concat(from_hex("3020300906052b0e03021a05000413"), Bytes(sha1.begin(), sha1.end() - 1));
  // The 19 bytes present all match. A comparison over the length found in the block, and not the
  // digest's own 20, would accept them.
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, sign_block(ctx.get(), rsa(), shortDigest)), 50024);
  const Bytes empty = from_hex("300d300906052b0e03021a05000400");
  // Here such a comparison would cover no bytes at all and succeed for every message.
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, sign_block(ctx.get(), rsa(), empty)), 50024);
  // Trailing bytes after a correct DigestInfo: no DigestInfo at all.
  std::strcpy(ctx->detailText, "stale");
  const Bytes trailing = concat(good, Bytes{0x00});
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, sign_block(ctx.get(), rsa(), trailing)), 10002);
  // The failed decoding must replace the text left by an earlier call.
  EXPECT_STRNE(ctx->detailText, "stale");
  // The bare 20-byte digest, with no DigestInfo around it.
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, sign_block(ctx.get(), rsa(), sha1)), 10002);
  // A signature that does not open.
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, Bytes(128, 0x5a)), 30029);
  // One byte less than the 128 of the modulus.
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, Bytes(127, 0x01)), 30029);
}

TEST_F(SignatureFacade, ArgumentsCodeThreeAndAMissingEnvironment) {
  // A valid signature, so each refusal below has its cause in the other arguments.
  const Bytes sig = sign(ctx.get(), 2, rsa(), message).signature;
  EXPECT_EQ(sign(ctx.get(), T_PK_NONE, rsa(), message).rc, 60004);
  EXPECT_EQ(verify(ctx.get(), T_PK_NONE, rsa(), message, sig), 60004);
  EXPECT_EQ(sign(nullptr, 2, rsa(), message).rc, 60000);
  EXPECT_EQ(verify(nullptr, 2, rsa(), message, sig), 60000);
  EXPECT_EQ(sign(ctx.get(), 2, rsa(), Bytes{}).rc, 60001);
  EXPECT_EQ(ctx->lastError, 60001);
  EXPECT_EQ(sign(ctx.get(), 2, KeyPair{}, message).rc, 60001);
  EXPECT_EQ(verify(ctx.get(), 2, rsa(), message, Bytes{}), 60001);
  EXPECT_EQ(verify(ctx.get(), 2, KeyPair{}, message, sig), 60001);
  // The public key cannot sign.
  KeyPair swapped = rsa();
  std::swap(swapped.privateKey, swapped.publicKey);
  // Both keys are present, so the argument checks pass and the signing step itself fails, with
  // 30030 and not 60001.
  EXPECT_EQ(sign(ctx.get(), 2, swapped, message).rc, 30030);

  const tk_test::ContextPtr bare = tk_test::new_context();
  EXPECT_EQ(sign(bare.get(), 2, rsa(), message).rc, 10000);
  EXPECT_EQ(verify(bare.get(), 2, rsa(), message, sig), 10000);
}

TEST_F(SignatureFacade, KcdsaAndEllipticCurveCodesGoToThePublicKeyFacade) {
  for (const int code : {4, 5, 11}) {
    SCOPED_TRACE(code);
    const KeyPair pair = generate(ctx.get(), code, 1024);
    const Signed s = sign(ctx.get(), code, pair, message);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(verify(ctx.get(), code, pair, message, s.signature), 0);
    EXPECT_EQ(verify(ctx.get(), code, pair, bytes_of("x"), s.signature), 80014);
    KeyPair noParams = pair;
    noParams.params.clear();
    // P, Q and G are not part of the private key, so a KCDSA key cannot sign without its
    // parameters.
    EXPECT_EQ(sign(ctx.get(), code, noParams, message).rc, 80015);
  }
  for (const int code : {15, 16}) {
    SCOPED_TRACE(code);
    // The 7 is a curve number; for the codes above, the same argument is a size in bits.
    const KeyPair pair = generate(ctx.get(), code, 7);
    const Signed s = sign(ctx.get(), code, pair, message, 7);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(verify(ctx.get(), code, pair, message, s.signature, 7), 0);
    // Curve 3 is supported, so a signature made on curve 7 simply fails to verify there. Curve 4
    // is refused outright with 80015.
    EXPECT_EQ(verify(ctx.get(), code, pair, message, s.signature, 3), 80014);
    EXPECT_EQ(sign(ctx.get(), code, pair, message, 4).rc, 80015);
  }
}

// The published KCDSA signatures (HAS-160 and SHA-256), reproduced from
// their k through T_SignData, and verified through T_VerifyData.
TEST_F(SignatureFacade, PublishedKcdsaSignatures) {
  int checked = 0;
  for (const auto& c : tk_test::load_vectors("pubkey/kcdsa.txt")) {
    const std::string hash = c.text("Hash");
    if (hash != "has160" && hash != "sha256") continue;
    SCOPED_TRACE(c.where());
    const int code = hash == "has160" ? T_PK_KCDSA_HAS160 : T_PK_KCDSA_SHA256;
    KeyPair pair;
    pair.params = der_sequence(
        {der_integer(c.bytes("P")), der_integer(c.bytes("Q")), der_integer(c.bytes("G"))});
    pair.privateKey = der_integer(c.bytes("X"));
    pair.publicKey = der_integer(c.bytes("Y"));
    const Bytes msg = c.bytes("Msg");
    // Leading zeros go because a DER integer must be minimal; the last byte stays even if it is
    // zero.
    Bytes s = c.bytes("S");
    while (s.size() > 1 && s[0] == 0) s.erase(s.begin());
    const Bytes r = c.bytes("R");
    // r is a BIT STRING, not an integer, so it keeps its leading zeros: a 20-byte r becomes 03 15
    // 00 and then r, where 0x15 counts the zero byte for unused bits too. s follows as an INTEGER.
    const Bytes expected = der_sequence(
        {concat(Bytes{0x03, static_cast<uint8_t>(r.size() + 1), 0x00}, r), der_integer(s)});
    Signed made;
    {
      // K replaces the random number of the signature, which makes the result reproducible. The
      // inner block ends the replacement right after sign().
      tk_test::ScopedRangeValues nonce({c.bytes("K")});
      made = sign(ctx.get(), code, pair, msg);
    }
    ASSERT_EQ(made.rc, 0);
    EXPECT_EQ(to_hex(made.signature), to_hex(expected));
    EXPECT_EQ(verify(ctx.get(), code, pair, msg, expected), 0);
    ++checked;
  }
  // Keeps the test from passing with cases skipped, for example if the hash names in the file no
  // longer matched the filter.
  EXPECT_EQ(checked, 4);
}

// Wycheproof's PKCS#1 v1.5 SHA-256 verification file through T_VerifyData
// (code 8), the keys made with T_MakeRSAPublicKey.
TEST_F(SignatureFacade, WycheproofSha256Verification) {
  const auto cases = tk_test::load_wycheproof("wycheproof/rsa_signature_2048_sha256_test.json");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE("tcId " + c.text("tcId") + ": " + c.text("comment"));
    const Bytes n = c.bytes("publicKey.modulus"), e = c.bytes("publicKey.publicExponent");
    uint8_t* der = nullptr;
    int derLength = 0;
    // A 2048-bit modulus has 256 bytes, or 257 with a leading zero, so the casts to uint16_t lose
    // nothing.
    ASSERT_EQ(T_MakeRSAPublicKey(ctx.get(), e.data(), static_cast<uint16_t>(e.size()), n.data(),
                                 static_cast<uint16_t>(n.size()), &der, &derLength),
              0);
    KeyPair pair;
    pair.publicKey.assign(der, der + derLength);
    // The key is copied into pair first, since der must not be read after this.
    T_Free(nullptr, der);
    const Bytes sig = c.bytes("sig"), msg = c.bytes("msg");
    if (msg.empty() || sig.empty()) {  // the facade takes no empty content or signature
      // This holds whatever verdict the file gives the case, so it is settled before the result is
      // looked at.
      EXPECT_EQ(verify(ctx.get(), 8, pair, msg, sig), 60001);
      continue;
    }
    const int rc = verify(ctx.get(), 8, pair, msg, sig);
    const bool accepted = rc == 0;
    const std::string& result = c.text("result");
    // Wycheproof's third verdict, "acceptable", matches neither branch, so either outcome passes.
    if (result == "valid") {
      EXPECT_TRUE(accepted) << rc;
    } else if (result == "invalid") {
      EXPECT_FALSE(accepted);
    }
  }
}

}  // namespace
}  // namespace facade_test
