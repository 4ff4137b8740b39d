// ECDSA: the published FIPS 186-2 signatures reproduced from their k,
// signatures of generated keys on every curve, and what the verifier
// refuses.
#include <gtest/gtest.h>

#include "ec_scheme_util.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ecdsa.h"
#include "support/der_mutations.h"
#include "support/json.h"
#include "support/range_injection.h"

namespace {

using ec_test::Bytes;
using ec_test::Curve;
using tk_test::to_hex;

TEST(Ecdsa, PublishedSignaturesFromTheirK) {
  const auto cases = tk_test::load_vectors("pubkey/ecdsa-binary-sha1.txt");
  ASSERT_EQ(cases.size(), 30u);
  for (const auto& v : cases) {
    SCOPED_TRACE(v.where());
    const Curve c(ec_test::curve_id(v.text("Curve")));
    const Bytes message = v.bytes("Msg");
    const Bytes publicKey = ec_test::cat({Bytes{0x04}, v.bytes("Qx"), v.bytes("Qy")});
    const Bytes expected = ec_test::der_pair(v.bytes("R"), v.bytes("S"));
    {
      tk_test::ScopedRangeValues k({v.bytes("K")});
      EXPECT_EQ(to_hex(ec_test::ecdsa_sign(c, message, ec_test::private_key(v.bytes("D")))),
                to_hex(expected));
      EXPECT_EQ(k.remaining(), 0u);
    }
    EXPECT_EQ(ec_test::ecdsa_verify(c, message, expected, publicKey), 1);
    Bytes other = message;
    other[0] ^= 1;
    EXPECT_EQ(ec_test::ecdsa_verify(c, other, expected, publicKey), 0);
  }
}

// A signature of each curve's key verifies, also under the compressed key
// where the curve reads one; a change to the message, r or s does not.
TEST(Ecdsa, SignAndVerifyOnEveryCurve) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
    for (const Bytes& message : {Bytes{}, tk_test::bytes_of("abc"), Bytes(1000, 0x5A)}) {
      const Bytes sig = ec_test::ecdsa_sign(c, message, key.privateKey);
      ASSERT_FALSE(sig.empty());
      EXPECT_LE(sig.size(), ECDSA_MAX_SIGNATURE_OCTETS);
      EXPECT_EQ(ec_test::ecdsa_verify(c, message, sig, key.publicKey), 1);
      const bool compressedRead =
          nc.id == EC_SECT163K1 || nc.id == EC_C2PNB163V1 || nc.id == EC_SECP160R1;
      EXPECT_EQ(ec_test::ecdsa_verify(c, message, sig, ec_test::compressed(nc.id, key.publicKey)),
                compressedRead ? 1 : -1);
      Bytes changed = ec_test::cat({message, Bytes{0}});
      EXPECT_EQ(ec_test::ecdsa_verify(c, changed, sig, key.publicKey), 0);
    }
    // The first and last bytes of r and of s: the result is 0, or 2 once the
    // value no longer lies in [1, n - 1].
    const Bytes sig = ec_test::ecdsa_sign(c, {}, key.privateKey);
    const std::size_t rLength = sig[3];
    for (const std::size_t i : {std::size_t{4}, 3 + rLength, 6 + rLength, sig.size() - 1}) {
      Bytes bad = sig;
      bad[i] ^= 0x01;
      const int rc = ec_test::ecdsa_verify(c, {}, bad, key.publicKey);
      EXPECT_TRUE(rc == 0 || rc == 2) << "byte " << i << ": " << rc;
    }
    // Another key's public key.
    const ec_test::KeyPair other = ec_test::ecdsa_generate(c);
    EXPECT_EQ(
        ec_test::ecdsa_verify(c, {}, ec_test::ecdsa_sign(c, {}, key.privateKey), other.publicKey),
        0);
  }
}

// r and s whose top bit is set get a leading 00, which the verifier reads
// back; on secp160r1 values of 20 bytes have it half of the time.
TEST(Ecdsa, LeadingZeroOfTheIntegers) {
  const Curve c(EC_SECP160R1);
  const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
  int padded = 0;
  for (int i = 0; i < 24; ++i) {
    const Bytes sig = ec_test::ecdsa_sign(c, {static_cast<uint8_t>(i)}, key.privateKey);
    const uint8_t rLength = sig[3];
    if (sig[4] == 0x00) {
      ++padded;
      EXPECT_GE(sig[5], 0x80);
    } else {
      EXPECT_LT(sig[4], 0x80);
    }
    EXPECT_EQ(sig[1], sig.size() - 2);
    EXPECT_EQ(sig[5u + rLength], sig.size() - 6u - rLength);
    EXPECT_EQ(ec_test::ecdsa_verify(c, {static_cast<uint8_t>(i)}, sig, key.publicKey), 1);
  }
  EXPECT_GT(padded, 0);
}

TEST(Ecdsa, MalformedSignatures) {
  const Curve c(EC_SECT163K1);
  const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
  const Bytes m = tk_test::bytes_of("message");
  const Bytes sig = ec_test::ecdsa_sign(c, m, key.privateKey);
  ASSERT_EQ(ec_test::ecdsa_verify(c, m, sig, key.publicKey), 1);
  const Bytes n = ec_test::order(EC_SECT163K1);
  const Bytes r(sig.begin() + 4, sig.begin() + 4 + sig[3]);
  const Bytes s(sig.begin() + 6 + sig[3], sig.end());
  const struct {
    const char* what;
    Bytes sig;
  } malformed[] = {
      {"empty", {}},
      {"extra byte after the SEQUENCE", ec_test::cat({sig, Bytes{0x00}})},
      {"cut short", Bytes(sig.begin(), sig.end() - 1)},
      {"not a SEQUENCE", ec_test::cat({Bytes{0x31}, Bytes(sig.begin() + 1, sig.end())})},
      {"r = 0", ec_test::der_pair({0}, s)},
      {"s = 0", ec_test::der_pair(r, {0})},
      {"r = n", ec_test::der_pair(n, s)},
      {"s = n", ec_test::der_pair(r, n)},
      {"s = n + s",
       [&] {
         Bytes v = n;
         v[0] += 1;  // beyond every 21-byte value's range
         return ec_test::der_pair(r, v);
       }()},
      {"negative r",
       [&] {
         Bytes v = sig;
         v[4] |= 0x80;
         return v;
       }()},
  };
  for (const auto& bad : malformed) {
    EXPECT_EQ(ec_test::ecdsa_verify(c, m, bad.sig, key.publicKey), 2) << bad.what;
  }
}

// The signature is read as DER only, as OpenSSL reads it: other tags,
// superfluous 00 octets, long-form or padded lengths and anything after
// the SEQUENCE are malformed on every curve, though the values are right.
TEST(Ecdsa, OnlyDerSignatures) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
    const Bytes m = tk_test::bytes_of("message");
    const Bytes sig = ec_test::ecdsa_sign(c, m, key.privateKey);
    ASSERT_EQ(ec_test::ecdsa_verify(c, m, sig, key.publicKey), 1);
    for (const tk_test::NonDerForm& form : tk_test::non_der_forms(sig)) {
      EXPECT_EQ(ec_test::ecdsa_verify(c, m, form.encoding, key.publicKey), 2)
          << form.what << ": " << to_hex(form.encoding);
    }
  }
}

// Wycheproof's secp160r1 file, for the reading of the signature: its hash
// is SHA-256 where ours is SHA-1, so no case verifies here, but every
// "valid" case (DER, r and s in [1, n - 1]) reaches the equation (0), and
// every case flagged as a fault of the encoding is malformed (2).
TEST(Ecdsa, WycheproofSignatureEncodings) {
  const auto cases = tk_test::load_wycheproof("wycheproof/ecdsa_secp160r1_sha256_test.json");
  ASSERT_EQ(cases.size(), 450u);
  const Curve c(EC_SECP160R1);
  int encodingCases = 0;
  for (const auto& v : cases) {
    SCOPED_TRACE("tcId " + v.text("tcId") + ": " + v.text("comment"));
    const int rc =
        ec_test::ecdsa_verify(c, v.bytes("msg"), v.bytes("sig"), v.bytes("publicKey.uncompressed"));
    const std::string flags = "," + v.text("flags") + ",";
    const bool encodingFault = flags.find(",BerEncodedSignature,") != std::string::npos ||
                               flags.find(",InvalidEncoding,") != std::string::npos ||
                               flags.find(",InvalidTypesInSignature,") != std::string::npos ||
                               flags.find(",MissingZero,") != std::string::npos;
    if (v.text("result") == "valid") {
      EXPECT_EQ(rc, 0);
    } else if (encodingFault) {
      ++encodingCases;
      EXPECT_EQ(rc, 2);
    } else {
      EXPECT_TRUE(rc == 0 || rc == 2) << rc;
    }
  }
  EXPECT_GT(encodingCases, 150);
}

// A public key from outside is used only when it is a point of order n.
TEST(Ecdsa, UnusablePublicKeys) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    const Curve c(nc.id);
    const ec_test::KeyPair key = ec_test::ecdsa_generate(c);
    const Bytes sig = ec_test::ecdsa_sign(c, {}, key.privateKey);
    for (const ec_test::BadPoint& bad : ec_test::bad_points(nc.id)) {
      if (bad.point.size() > 1 && bad.point[0] != 0x04) continue;  // read by the decoder
      EXPECT_EQ(ec_test::ecdsa_verify(c, {}, sig, bad.point), -1) << nc.name << ": " << bad.what;
    }
    EXPECT_EQ(ec_test::ecdsa_verify(c, {}, sig, {}), -1);
    EXPECT_EQ(
        ec_test::ecdsa_verify(
            c, {}, sig,
            ec_test::cat({Bytes{0x05}, Bytes(key.publicKey.begin() + 1, key.publicKey.end())})),
        -1);
  }
  const Curve c(EC_SECT163K1);
  int rc = 0;
  EXPECT_TRUE(ec_test::ecdsa_sign(c, {}, {0x02, 0x01, 0x01}, &rc).size() > 0);
  // An unknown curve fails its multiplications.
  EC_PARAMS params;
  Bytes m, sig(ECDSA_MAX_SIGNATURE_OCTETS), priv{0x02, 0x01, 0x01};
  const EC_OCTETS mo = ec_test::octets(m), ko = ec_test::octets(priv);
  EC_OCTETS so = ec_test::octets(sig);
  EXPECT_EQ(ECDSA_Sign(4, &params, &mo, &so, &ko), -4);
  EXPECT_EQ(ECDSA_Verify(4, &params, &mo, &so, &ko), -4);
}

}  // namespace
