// Public keys in their compressed and uncompressed forms, the key check,
// and the private-key form.
#include <gtest/gtest.h>

#include "ec_scheme_util.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_keys.h"
#include "pubkey/ec/ecdsa.h"

namespace {

using ec_test::Bytes;
using ec_test::Curve;
using tk_test::to_hex;

int validate(EC_CURVE_ID curve, Bytes key) {
  const EC_OCTETS o = ec_test::octets(key);
  return EC_ValidatePublicKey(curve, nullptr, &o);
}

Bytes decode_public(const Curve& c, Bytes key, int* rc) {
  Bytes out(EC_MAX_POINT_OCTETS, 0xEE);
  const EC_OCTETS in = ec_test::octets(key);
  EC_OCTETS o = ec_test::octets(out);
  *rc = EC_DecodePublicKey(c.id(), c.params(), &in, &o);
  out.resize(*rc >= 0 ? o.Length : 0);
  return out;
}

TEST(EcKeys, GeneratedKeysAreValidPointsOfOrderN) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    for (const ec_test::KeyPair& pair :
         {ec_test::ecdsa_generate(c), ec_test::eckcdsa_generate(c)}) {
      EXPECT_EQ(validate(nc.id, pair.publicKey), 1);
      const Bytes n_q = ec_test::multiply(nc.id, ec_test::order(nc.id), pair.publicKey);
      EXPECT_EQ(n_q, ec_test::cat({Bytes{0x04}, Bytes(pair.publicKey.size() - 1, 0)}));
      ASSERT_GE(pair.privateKey.size(), 3u);
      EXPECT_EQ(pair.privateKey[0], 0x02);
      EXPECT_EQ(pair.privateKey[1], pair.privateKey.size() - 2);
      EXPECT_NE(pair.privateKey[2], 0x00);  // minimal bytes
    }
  }
}

TEST(EcKeys, RefusedPublicKeys) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    for (const ec_test::BadPoint& bad : ec_test::bad_points(nc.id)) {
      EXPECT_EQ(validate(nc.id, bad.point), bad.code) << nc.name << ": " << bad.what;
    }
    EXPECT_EQ(validate(nc.id, {}), -2) << nc.name;
  }
  EXPECT_EQ(validate(4, ec_test::base_point(EC_SECT163K1)), -5);
  // The order check is what tells a point of order 2n from the subgroup's
  // points: n Q is not O for it.
  const auto bad = ec_test::bad_points(EC_SECT163R2);
  EXPECT_STREQ(bad.back().what, "of order 2n");
}

// The compressed forms read on sect163k1, c2pnb163v1 and secp160r1 give the
// uncompressed key back; the other curves refuse them.
TEST(EcKeys, CompressedPublicKeys) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    const bool reads = nc.id == EC_SECT163K1 || nc.id == EC_C2PNB163V1 || nc.id == EC_SECP160R1;
    for (int i = 0; i < 4; ++i) {
      const Bytes q = ec_test::ecdsa_generate(c).publicKey;
      int rc = 0;
      EXPECT_EQ(decode_public(c, q, &rc), q);
      EXPECT_EQ(rc, 1);
      const Bytes back = decode_public(c, ec_test::compressed(nc.id, q), &rc);
      if (reads) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(to_hex(back), to_hex(q));
        Bytes flipped = ec_test::compressed(nc.id, q);
        flipped[0] ^= 1;  // the other y: the negated point
        const Bytes other = decode_public(c, flipped, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(other, q);
        EXPECT_EQ(validate(nc.id, other), 1);
      } else {
        EXPECT_EQ(rc, -1);
      }
    }
    int rc = 0;
    const Bytes g = ec_test::base_point(nc.id);
    const Bytes x = ec_test::compressed(nc.id, g);
    const struct {
      const char* what;
      Bytes key;
    } refused[] = {
        {"empty", {}},
        {"first byte 05", ec_test::cat({Bytes{0x05}, Bytes(x.begin() + 1, x.end())})},
        {"hybrid", ec_test::cat({Bytes{0x06}, Bytes(g.begin() + 1, g.end())})},
        {"x short", Bytes(x.begin(), x.end() - 1)},
        {"x long", ec_test::cat({x, Bytes{0}})},
        {"04 beyond 43 bytes", ec_test::cat({g, Bytes(44 - g.size(), 0)})},
        {"x outside the field", ec_test::cat({Bytes{0x02}, Bytes(x.size() - 1, 0xFF)})},
    };
    for (const auto& r : refused) {
      decode_public(c, r.key, &rc);
      EXPECT_EQ(rc, -1) << r.what;
    }
  }
}

// Private keys the signer refuses: the length byte is bounded by 21 and by
// the input, and the scalar must lie in [1, n - 1].
TEST(EcKeys, RefusedPrivateKeys) {
  for (const ec_test::NamedCurve& nc : ec_test::kCurves) {
    SCOPED_TRACE(nc.name);
    const Curve c(nc.id);
    const Bytes n = ec_test::order(nc.id);
    Bytes n_minus_1 = n;
    n_minus_1.back() -= 1;  // no order ends in a zero byte
    const Bytes good = ec_test::ecdsa_generate(c).privateKey;
    const struct {
      const char* what;
      Bytes key;
    } refused[] = {
        {"empty", {}},
        {"no length", {0x02}},
        {"length 0", {0x02, 0x00}},
        {"length 22", ec_test::cat({Bytes{0x02, 22}, Bytes(22, 0x01)})},
        {"shorter than its length", Bytes(good.begin(), good.end() - 1)},
        {"zero", {0x02, 0x01, 0x00}},
        {"n", ec_test::cat({Bytes{0x02, 21}, n})},
        {"n + 2^8",
         [&] {
           Bytes v = n;
           v[19] += 1;
           return ec_test::cat({Bytes{0x02, 21}, v});
         }()},
    };
    for (const auto& r : refused) {
      int rc = 0;
      EXPECT_TRUE(ec_test::ecdsa_sign(c, tk_test::bytes_of("m"), r.key, &rc).empty()) << r.what;
      EXPECT_EQ(rc, -1) << r.what;
    }
    int rc = 0;
    EXPECT_FALSE(
        ec_test::ecdsa_sign(c, {}, ec_test::cat({Bytes{0x02, 21}, n_minus_1}), &rc).empty());
    EXPECT_FALSE(ec_test::ecdsa_sign(c, {}, {0x02, 0x01, 0x01}, &rc).empty());
    // Bytes after the scalar are not read.
    EXPECT_FALSE(ec_test::ecdsa_sign(c, {}, ec_test::cat({good, Bytes{0xFF}}), &rc).empty());
  }
}

}  // namespace
