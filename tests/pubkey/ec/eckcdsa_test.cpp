// EC-KCDSA: the reference model's values and signatures reproduced, keys
// of both generators, and what the verifier refuses.
#include <gtest/gtest.h>

#include "ec_scheme_util.h"
#include "pubkey/ec/eckcdsa.h"
#include "pubkey/ec/eckcdsa_internal.h"
#include "pubkey/mp/mp_values.h"
#include "support/range_injection.h"
#include "support/test_paths.h"

namespace {

using ec_test::Bytes;
using ec_test::Curve;
using tk_test::to_hex;

// Keeps the vectors of the shared file whose Op field equals op, in file order. Both callers
// assert the exact count first, so a missing group fails the test instead of passing on an empty
// loop.
std::vector<tk_test::VectorCase> model_cases(const char* op) {
  std::vector<tk_test::VectorCase> out;
  for (const auto& v : tk_test::load_vector_file(tk_test::data_path("pubkey/eckcdsa.txt"))) {
    if (v.text("Op") == op) out.push_back(v);
  }
  return out;
}

TEST(Eckcdsa, ValueGeneratorOfTheModel) {
  const auto cases = model_cases("value");
  ASSERT_EQ(cases.size(), 12u);
  for (const auto& v : cases) {
    SCOPED_TRACE(v.where());
    const EC_CURVE_ID id = ec_test::curve_id(v.text("Curve"));
    tk_test::MpValue xseed, n, value;
    const Bytes seed = v.bytes("Xseed"), order = ec_test::order(id), xkey = v.bytes("Xkey");
    ASSERT_EQ(MP_FromOctets(xseed, seed.data(), static_cast<int32_t>(seed.size())), 1);
    ASSERT_EQ(MP_FromOctets(n, order.data(), static_cast<int32_t>(order.size())), 1);
    // Calls the internal generator directly with the seed and key from the vector, so no random
    // source takes part and the value can be compared octet for octet.
    ASSERT_TRUE(ec::detail::kcdsa_value(id, xseed, xkey, n, value));
    Bytes out(21);
    // MP_ToOctets returns the length it wrote. The 21-octet buffer is cut to that, so the
    // comparison also covers the length of the value.
    out.resize(static_cast<std::size_t>(MP_ToOctets(out.data(), value)));
    EXPECT_EQ(to_hex(out), to_hex(v.bytes("Value")));
  }
}

// The model's signatures, made again from their k with the signer's public
// key given and computed, verify; so does nothing else near them.
TEST(Eckcdsa, SignaturesOfTheModel) {
  const auto cases = model_cases("sign");
  ASSERT_EQ(cases.size(), 24u);
  for (const auto& v : cases) {
    SCOPED_TRACE(v.where());
    const Curve c(ec_test::curve_id(v.text("Curve")));
    const Bytes message = v.bytes("Msg"), q = v.bytes("Q"), sig = v.bytes("Sig");
    const Bytes priv = ec_test::private_key(v.bytes("X"));
    for (const Bytes& given : {q, Bytes{}}) {
      // Built anew for each pass and holding just this vector's K. With a freshly drawn k the
      // signature could not equal the recorded octets.
      tk_test::ScopedRangeValues k({v.bytes("K")});
      EXPECT_EQ(to_hex(ec_test::eckcdsa_sign(c, message, priv, given)), to_hex(sig))
          << given.size();
    }
    EXPECT_EQ(ec_test::eckcdsa_verify(c, message, sig, q), 1);
    // One zero octet appended must change the result, which shows that the message length counts
    // and not only its nonzero content.
    Bytes other = ec_test::cat({message, Bytes{0}});
    EXPECT_EQ(ec_test::eckcdsa_verify(c, other, sig, q), 0);
    if (!message.empty()) continue;
    // The first and last bytes of r, and bytes of s.
    for (const std::size_t i :
         {std::size_t{4}, std::size_t{23}, std::size_t{27}, std::size_t{46}}) {
      // In the encoding r takes octets 4 to 23 and s starts at 26. A flipped bit there leaves the
      // DER headers whole, so the expected answer is 0 for a mismatch, not 2 for a malformed
      // signature.
      Bytes bad = sig;
      bad[i] ^= 0x01;
      EXPECT_EQ(ec_test::eckcdsa_verify(c, message, bad, q), 0) << "byte " << i;
    }
  }
}

TEST(Eckcdsa, SignAndVerifyOnEveryCurve) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    const ec_test::KeyPair key = ec_test::eckcdsa_generate(c);
    for (const Bytes& message : {Bytes{}, Bytes(300, 0xA5)}) {
      const Bytes sig = ec_test::eckcdsa_sign(c, message, key.privateKey, key.publicKey);
      ASSERT_EQ(sig.size(), ECKCDSA_SIGNATURE_OCTETS);
      EXPECT_EQ(ec_test::eckcdsa_verify(c, message, sig, key.publicKey), 1);
      // With an empty public key the signer derives Q from the private key. The result must verify
      // under the same public key as the signature made with Q given.
      EXPECT_EQ(
          ec_test::eckcdsa_verify(c, message, ec_test::eckcdsa_sign(c, message, key.privateKey, {}),
                                  key.publicKey),
          1);
      // Compressed public keys are expected to be read for these three curve ids alone; for the
      // others the verifier must answer -1. A curve added to kCurves has to be classed here too.
      const bool compressedRead =
          nc.id == EC_SECT163K1 || nc.id == EC_C2PNB163V1 || nc.id == EC_SECP160R1;
      const Bytes q = ec_test::compressed(nc.id, key.publicKey);
      EXPECT_EQ(ec_test::eckcdsa_verify(c, message, sig, q), compressedRead ? 1 : -1);
      if (compressedRead) {
        // The signer given its compressed key hashes the same z.
        EXPECT_EQ(
            ec_test::eckcdsa_verify(
                c, message, ec_test::eckcdsa_sign(c, message, key.privateKey, q), key.publicKey),
            1);
      }
    }
    // A key pair of the ECDSA generator is as good: Q is only read.
    const ec_test::KeyPair other = ec_test::ecdsa_generate(c);
    const Bytes sig = ec_test::eckcdsa_sign(c, {}, other.privateKey, {});
    // The answer must be 0, a well-formed signature by another key. Had signing failed, sig would
    // be empty, a case the malformed test below expects to give 2.
    EXPECT_EQ(ec_test::eckcdsa_verify(c, {}, sig, key.publicKey), 0);
  }
}

TEST(Eckcdsa, MalformedSignaturesAndKeys) {
  const Curve c(EC_SECT163R2);
  const ec_test::KeyPair key = ec_test::eckcdsa_generate(c);
  const Bytes sig = ec_test::eckcdsa_sign(c, {}, key.privateKey, key.publicKey);
  const Bytes r(sig.begin() + 4, sig.begin() + 24);
  const Bytes n = ec_test::order(EC_SECT163R2);
  // Keeps the first 26 octets, which are the SEQUENCE header, r and the header of s, and puts a
  // new s behind them. The replacement must be 21 octets long or the length fields no longer
  // agree.
  const auto with_s = [&](const Bytes& s) {
    return ec_test::cat({Bytes(sig.begin(), sig.begin() + 26), s});
  };
  Bytes n_plus_1 = n;
  // Adds one without passing on a carry, which is correct as long as the last octet of the order
  // is not 0xFF.
  n_plus_1.back() += 1;
  // The outer lengths are adjusted to the altered parts, so that the refusal rests on the inner
  // size. A regular body is 2 + 20 + 2 + 21 = 45 octets (0x2D); an s of 20 octets makes it 0x2C,
  // an r of 21 makes it 0x2E.
  const struct {
    const char* what;
    Bytes sig;
  } malformed[] = {
      {"empty", {}},
      {"an s of 20 bytes", ec_test::cat({Bytes{0x30, 0x2C, 0x04, 0x14}, r, Bytes{0x04, 0x14},
                                         Bytes(sig.begin() + 27, sig.end())})},
      {"an r of 21 bytes",
       ec_test::cat({Bytes{0x30, 0x2E, 0x04, 0x15, 0x00}, Bytes(sig.begin() + 4, sig.end())})},
      {"one byte more", ec_test::cat({sig, Bytes{0}})},
      {"s = 0", with_s(Bytes(21, 0))},
      {"s = n", with_s(n)},
      {"s = n + 1", with_s(n_plus_1)},
      {"another tag", ec_test::cat({Bytes{0x31}, Bytes(sig.begin() + 1, sig.end())})},
  };
  for (const auto& bad : malformed) {
    // 2 stands for a signature refused by form or range, apart from 0 for a mismatch and -1 for a
    // bad key.
    EXPECT_EQ(ec_test::eckcdsa_verify(c, {}, bad.sig, key.publicKey), 2) << bad.what;
  }
  for (const ec_test::BadPoint& bad : ec_test::bad_points(EC_SECT163R2)) {
    EXPECT_EQ(ec_test::eckcdsa_verify(c, {}, sig, bad.point), -1) << bad.what;
    int rc = 0;
    // The private key is valid here, so the empty result and the -1 come from the public point
    // alone.
    EXPECT_TRUE(ec_test::eckcdsa_sign(c, {}, key.privateKey, bad.point, &rc).empty()) << bad.what;
    EXPECT_EQ(rc, -1) << bad.what;
  }
  int rc = 0;
  // An INTEGER with no content octets is no private key.
  EXPECT_TRUE(ec_test::eckcdsa_sign(c, {}, {0x02, 0x00}, key.publicKey, &rc).empty());
  EXPECT_EQ(rc, -1);
  // 22 content octets starting with 01 make a number longer than the 21-octet order, so it lies
  // out of range.
  EXPECT_TRUE(
      ec_test::eckcdsa_sign(c, {}, ec_test::cat({Bytes{0x02, 22}, Bytes(22, 1)}), {}, &rc).empty());
  EXPECT_EQ(rc, -1);
}

TEST(Eckcdsa, GeneratedValuesLieInTheRange) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    const Bytes n = ec_test::order(nc.id);
    for (int i = 0; i < 8; ++i) {
      uint8_t out[21] = {};
      uint8_t length = 0;
      ASSERT_EQ(ECKCDSA_GeneratePrivateValue(nc.id, out, &length, nullptr, 0, n.data(),
                                             static_cast<uint8_t>(n.size())),
                1);
      ASSERT_GE(length, 1);
      ASSERT_LE(length, 21);
      // The value is written without leading zeros, its size given by length alone.
      EXPECT_NE(out[0], 0);
      // Vectors compare octet by octet from the front, which matches numeric order only at equal
      // lengths: {02} sorts after {01, 00}, but {00, 02} sorts before it. Hence the padding to 21
      // octets.
      Bytes v = ec_test::cat({Bytes(21 - length, 0), Bytes(out, out + length)});
      EXPECT_LT(v, n) << nc.name;
    }
  }
  uint8_t out[21], length = 0;
  const uint8_t one = 1;
  // An order of 1 leaves no value between 1 and n - 1, so the generator must return 0 rather than
  // search on. The second call also passes a negative seed length.
  EXPECT_EQ(ECKCDSA_GeneratePrivateValue(EC_SECT163K1, out, &length, nullptr, 0, &one, 1), 0);
  EXPECT_EQ(ECKCDSA_GeneratePrivateValue(EC_SECT163K1, out, &length, nullptr, -1, &one, 1), 0);
}

}  // namespace
