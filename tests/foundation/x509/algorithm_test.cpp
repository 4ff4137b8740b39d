// Algorithm identification: the OID tables of the three kinds, the curves
// and parameters of key identifiers, certificates' key algorithms, and the
// pairing of signature and digest codes.
#include "foundation/x509/algorithm.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/asn1/glue.h"
#include "foundation/asn1/pkcs_keys.h"
#include "env/alloc.h"
#include "env/result.h"
#include "support/toolkit_context.h"
#include "x509_test_util.h"

namespace {

// Builds an identifier from a dotted OID, which must be valid because the parse result is
// dereferenced unchecked. The params are a complete DER element; leaving them empty makes the
// field absent, which differs from an explicit NULL (05 00).
asn1::AlgorithmIdentifier alg(const char* oid, std::vector<uint8_t> params = {}) {
  asn1::AlgorithmIdentifier a{*asn1::Oid::from_text(oid), std::nullopt};
  if (!params.empty()) a.parameters = asn1::Any{std::move(params)};
  return a;
}

// Encodes the named-curve choice of the EC parameters, giving the DER bytes that alg() takes as
// params.
std::vector<uint8_t> named_curve(const char* oid) {
  asn1::EcpkParameters p;
  p.value.emplace<asn1::EcpkParameters::kNamedCurve>(*asn1::Oid::from_text(oid));
  std::vector<uint8_t> der;
  EXPECT_TRUE(asn1::encode(p, der));
  return der;
}

TEST(AlgorithmCode, TablesOfTheThreeKinds) {
  auto ctx = tk_test::open_context();
  const struct {
    const char* oid;
    // 1 asks for a key algorithm, 2 for a signature and 3 for a digest; in these rows 0 and 7 give
    // signature codes too. The kind matters because one OID can have several meanings:
    // 1.2.840.113549.1.1.1 is 7 as a key and 2 as a signature.
    int kind;
    int code;  // 60004: outside the table
  } cases[] = {
      {"1.2.840.113549.1.1.1", 1, 7},     {"1.2.840.10045.2.1", 1, 12},
      {"1.2.410.200004.1.21", 1, 9},      {"1.2.410.200004.1.1", 1, 9},
      {"1.2.410.200004.1.8", 1, 9},       {"1.2.410.200004.1.27", 1, 9},
      {"1.2.410.200004.1.9", 1, 9},       {"1.2.410.200004.1.22", 1, 60004},
      {"1.2.840.113549.1.1.5", 1, 60004}, {"1.3.14.3.2.26", 3, 2},
      {"1.2.840.113549.2.5", 3, 1},       {"1.2.410.200004.1.2", 3, 5},
      {"2.16.840.1.101.3.4.2.1", 3, 6},   {"2.16.840.1.101.3.4.2.2", 3, 7},
      {"2.16.840.1.101.3.4.2.3", 3, 8},   {"1.2.840.113549.2.2", 3, 60004},
      {"1.2.840.113549.1.1.5", 2, 2},     {"1.2.840.113549.1.1.4", 2, 1},
      {"1.2.840.10045.4.1", 2, 15},       {"1.2.410.200004.1.9", 2, 4},
      {"1.2.410.200004.1.23", 2, 4},      {"1.2.410.200004.1.27", 2, 11},
      {"1.2.410.200004.1.8", 2, 5},       {"1.2.410.200004.1.22", 2, 5},
      {"1.2.410.200004.1.1", 2, 5},       {"1.2.410.200004.1.21", 0, 5},
      {"1.2.840.113549.1.1.1", 2, 2},     {"1.2.840.113549.1.1.11", 2, 8},
      {"1.2.840.113549.1.1.12", 7, 9},    {"1.2.840.113549.1.1.13", 2, 10},
      {"1.2.840.10045.4.3.2", 2, 60004},  {"1.2.410.200004.1.100.4.2", 2, 16},
      {"1.2.410.200004.1.100.4.3", 2, 60004},  // EC-KCDSA with SHA-1: not the library's
  };
  for (const auto& c : cases) {
    const asn1::AlgorithmIdentifier a = alg(c.oid);
    // -5 is no code of the table, so it reveals whether the call wrote the output. An unlisted OID
    // must leave it in place.
    int code = -5;
    const int rc = T_GetAlgorithmCode(ctx.get(), nullptr, &a, c.kind, &code, nullptr, nullptr);
    SCOPED_TRACE(std::string(c.oid) + " kind " + std::to_string(c.kind));
    // 60004 in a row is both the marker for an unlisted OID and the code returned for it.
    EXPECT_EQ(rc, c.code == 60004 ? 60004 : 0);
    EXPECT_EQ(ctx->lastError, rc);
    EXPECT_EQ(code, c.code == 60004 ? -5 : c.code);
  }
}

TEST(AlgorithmCode, CurvesOfEcKeys) {
  auto ctx = tk_test::open_context();
  // The world is used for decoding the curve parameters. It is filled here and has to be released
  // at the end of the test.
  T_ASN1_WORLD world;
  ASSERT_EQ(T_CopyAsn1World(ctx.get(), &world, 0), 0);
  // Absent parameters succeed, while an unlisted curve gives 60004. The last row announces five
  // content bytes but holds one, so it fails in decoding with 10002 instead.
  const struct {
    std::vector<uint8_t> params;
    int rc;
    int curve;
  } cases[] = {
      {named_curve("1.3.132.0.1"), 0, 3},
      {named_curve("1.2.840.10045.3.0.1"), 0, 5},
      {named_curve("1.3.132.0.8"), 0, 7},
      {named_curve("1.3.132.0.15"), 60004, -5},
      {{0x05, 0x00}, 60004, -5},  // implicitlyCA
      {{}, 0, -5},                // no parameters: the curve untouched
      {{0x06, 0x05, 0x2b}, 10002, -5},
  };
  for (const auto& c : cases) {
    const asn1::AlgorithmIdentifier a = alg("1.2.840.10045.2.1", c.params);
    int code = -5, curve = -5;
    EXPECT_EQ(T_GetAlgorithmCode(ctx.get(), &world, &a, 1, &code, &curve, nullptr), c.rc);
    // The key code is written even in rows where the curve fails, so a filled code does not prove
    // success; callers must look at the return value.
    EXPECT_EQ(code, 12);
    EXPECT_EQ(curve, c.curve);
  }
  // The row that does not decode runs last, just before this look at the diagnostic text.
  EXPECT_NE(std::string(ctx->detailText), "");
  T_ReleaseAsn1World(ctx.get(), &world);
}

// The parameters come out as the whole DER element with its header: the five bytes of a SEQUENCE
// holding the INTEGER 5. The copy belongs to the caller, who releases it with T_Free.
TEST(AlgorithmCode, KcdsaParametersAreCopiedOut) {
  auto ctx = tk_test::open_context();
  const std::vector<uint8_t> params = {0x30, 0x03, 0x02, 0x01, 0x05};
  const asn1::AlgorithmIdentifier a = alg("1.2.410.200004.1.21", params);
  int code = 0;
  CSSM_DATA out{0, nullptr};
  // Stops the test on failure, because the pointer and length are read right after.
  ASSERT_EQ(T_GetAlgorithmCode(ctx.get(), nullptr, &a, 1, &code, nullptr, &out), 0);
  EXPECT_EQ(code, 9);
  EXPECT_EQ(std::vector<uint8_t>(out.Data, out.Data + out.Length), params);
  T_Free(ctx.get(), out.Data);
  // Without a buffer only the code; without parameters nothing is copied.
  EXPECT_EQ(T_GetAlgorithmCode(ctx.get(), nullptr, &a, 1, &code, nullptr, nullptr), 0);
  const asn1::AlgorithmIdentifier bare = alg("1.2.410.200004.1.21");
  CSSM_DATA none{0, nullptr};
  EXPECT_EQ(T_GetAlgorithmCode(ctx.get(), nullptr, &bare, 1, &code, nullptr, &none), 0);
  EXPECT_EQ(none.Data, nullptr);
}

TEST(AlgorithmCode, MissingArguments) {
  auto ctx = tk_test::open_context();
  int code = 0;
  EXPECT_EQ(T_GetAlgorithmCode(ctx.get(), nullptr, nullptr, 1, &code, nullptr, nullptr),
            T_ERR_BAD_INPUT);
  EXPECT_EQ(ctx->lastError, T_ERR_BAD_INPUT);
  const asn1::AlgorithmIdentifier a = alg("1.2.840.113549.1.1.1");
  // Without a context there is nowhere to store an error, so the answer is -1 and not
  // T_ERR_BAD_INPUT.
  EXPECT_EQ(T_GetAlgorithmCode(nullptr, nullptr, &a, 1, &code, nullptr, nullptr), -1);
}

// One entry point takes both DER and base64 text. The curve is written for EC keys only; for the
// RSA certificate it keeps its starting value.
TEST(CertKeyAlgorithm, FromDerAndBase64) {
  auto ctx = tk_test::open_context();
  const std::vector<uint8_t> rsa = x509_test::fixture_der("rsa");
  // CSSM_DATA has a non-const pointer, hence the cast. It only refers to the vector, which must
  // outlive it.
  CSSM_DATA der{static_cast<uint32_t>(rsa.size()), const_cast<uint8_t*>(rsa.data())};
  int code = 0, curve = -5;
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), &der, 1, &code, &curve, nullptr), 0);
  EXPECT_EQ(code, 7);
  // Kind 2 reads the same key identifier through the signature table, so RSA turns from 7 into 2.
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), &der, 2, &code, &curve, nullptr), 0);
  EXPECT_EQ(code, 2);  // the key's default signature
  EXPECT_EQ(curve, -5);

  std::string text = x509_test::fixture_base64("ec160");
  CSSM_DATA b64{static_cast<uint32_t>(text.size()), reinterpret_cast<uint8_t*>(text.data())};
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), &b64, 1, &code, &curve, nullptr), 0);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(curve, 7);
  // Kind 2 for an EC key: the curve comes from the first reading, the
  // identifier is no signature algorithm.
  curve = -5;
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), &b64, 2, &code, &curve, nullptr), 60004);
  EXPECT_EQ(curve, 7);

  const std::vector<uint8_t> p256 = x509_test::fixture_der("fields");
  CSSM_DATA other{static_cast<uint32_t>(p256.size()), const_cast<uint8_t*>(p256.data())};
  // This key is answered with 60004, the code that an EC key with an unlisted curve gets.
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), &other, 1, &code, &curve, nullptr), 60004);

  // A SEQUENCE with one BOOLEAN is well-formed DER but no certificate. It fails with 50002 and
  // leaves the code unwritten.
  uint8_t junk[] = {0x30, 0x03, 0x01, 0x01, 0xff};
  CSSM_DATA bad{sizeof junk, junk};
  code = -5;
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), &bad, 1, &code, &curve, nullptr), 50002);
  EXPECT_EQ(code, -5);
  CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), &empty, 1, &code, &curve, nullptr), T_ERR_BAD_INPUT);
  EXPECT_EQ(T_GetCertKeyAlgorithm(ctx.get(), nullptr, 1, &code, &curve, nullptr), T_ERR_BAD_INPUT);
}

// The digest handed back can differ from the one asked for, so callers must go on with the
// returned one. Key 7 with digest 7 gives signature 8 and digest 6; key 12 gives 15 and 2 for both
// digests tried.
TEST(SignatureForKey, CodesByKeyAndDigest) {
  // For keys 3 and 99 the key code itself comes back as the signature, the digest is not written,
  // and the call still returns 0.
  const struct {
    int key, digest, signature, digest_out;  // -1: not written
  } cases[] = {
      {7, 0, 0, 0}, {7, 1, 1, 1},   {7, 2, 2, 2},   {7, 5, 8, 6},  {7, 6, 8, 6},    {7, 7, 8, 6},
      {7, 8, 8, 6}, {12, 5, 15, 2}, {12, 2, 15, 2}, {9, 2, 4, 2},  {9, 5, 5, 5},    {9, 6, 11, 6},
      {9, 1, 4, 2}, {9, 8, 4, 2},   {8, 6, 3, 2},   {3, 2, 3, -1}, {99, 6, 99, -1},
  };
  for (const auto& c : cases) {
    int signature = -5, digest = -5;
    EXPECT_EQ(T_GetSigAlgForKey(nullptr, c.key, 0, c.digest, &signature, &digest), 0);
    EXPECT_EQ(signature, c.signature) << c.key << "/" << c.digest;
    EXPECT_EQ(digest, c.digest_out == -1 ? -5 : c.digest_out) << c.key << "/" << c.digest;
    // The digest output may be left out; the signature output may not, as the check after the loop
    // shows.
    EXPECT_EQ(T_GetSigAlgForKey(nullptr, c.key, 0, c.digest, &signature, nullptr), 0);
  }
  EXPECT_EQ(T_GetSigAlgForKey(nullptr, 7, 0, 2, nullptr, nullptr), T_ERR_BAD_INPUT);
}

// Goes from signature back to digest and agrees with T_GetSigAlgForKey: key 9 with digest 6 gives
// signature 11, and 11 leads back to 6. A signature that does not fit the key falls back to 2, as
// for key 7 with signature 4.
TEST(DigestForSignature, CodesByKeyAndSignature) {
  const struct {
    int key, signature, digest;  // -1: not written
  } cases[] = {
      {7, 0, 0},  {7, 1, 1},   {7, 2, 2},  {7, 8, 6}, {7, 9, 7},  {7, 10, 8},
      {7, 4, 2},  {12, 15, 2}, {12, 8, 2}, {9, 4, 2}, {9, 2, 2},  {9, 8, 6},
      {9, 11, 6}, {9, 5, 5},   {9, 10, 2}, {8, 9, 2}, {3, 2, -1}, {15, 15, -1},
      {12, 16, 5},  // EC-KCDSA hashes with HAS-160
  };
  for (const auto& c : cases) {
    int digest = -5;
    EXPECT_EQ(T_GetHashAlgForSig(nullptr, c.key, 0, c.signature, &digest), 0);
    // Keys 3 and 15 leave the digest unwritten although the call returns 0, so callers need a
    // starting value they can recognize.
    EXPECT_EQ(digest, c.digest == -1 ? -5 : c.digest) << c.key << "/" << c.signature;
  }
  // A missing output is accepted here, unlike the signature output of T_GetSigAlgForKey.
  EXPECT_EQ(T_GetHashAlgForSig(nullptr, 7, 0, 2, nullptr), 0);
}

}  // namespace
