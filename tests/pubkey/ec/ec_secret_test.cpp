// The constant-time multiplication of secret scalars (EC_ScalarMultiply)
// against the public paths, on all six curves: edge scalars (0, 1, n - 1,
// n, the group order h n and around it, long zero runs, every window
// digit equal, the top bits), random ones, and every kind of point the
// curves have: the base point, a random point of order n and, on the
// binary curves, a point of order 2n, the point of order 2 and O. The
// reference is the public path: EC2_Multiply on the binary curves (its
// non-adjacent form walked over the whole scalar, unreduced) and
// ECP_Multiply on the prime curve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ec_test_util.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_keys.h"
#include "pubkey/ec/ec_multiply_internal.h"
#include "pubkey/ec/ec_secret_scalar_internal.h"
#include "pubkey/ec/ecp.h"
#include "pubkey/ec/ecp_internal.h"
#include "pubkey/ec/gf2m163.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "support/cpu_paths.h"
#include "support/seeded_random.h"

namespace {

using ec_test::Bytes;
using tk_test::MpValue;
using tk_test::to_hex;

constexpr std::size_t kScalarBytes = 24;

const ec::detail::CurveSpec& spec(EC_CURVE_ID curve) { return *ec::detail::find_curve(curve); }

MpValue value(const Bytes& big_endian) {
  MpValue v;
  MP_FromOctets(v, big_endian.data(), static_cast<int32_t>(big_endian.size()));
  return v;
}

// v as 24 big-endian bytes; empty when it does not fit.
Bytes scalar_bytes(const MpValue& v) {
  const int32_t n = (MP_BitLength(v) + 7) / 8;
  if (n > static_cast<int32_t>(kScalarBytes)) return {};
  Bytes out(kScalarBytes, 0);
  MP_ToOctets(out.data() + (kScalarBytes - static_cast<std::size_t>(n)), v);
  return out;
}

MpValue plus(const MpValue& a, int32_t d) {
  MpValue r;
  if (d >= 0) {
    MP_AddWord(r, a, static_cast<uint32_t>(d));
  } else {
    MP_SubWord(r, a, static_cast<uint32_t>(-d));
  }
  return r;
}

MpValue times(const MpValue& a, uint32_t m) {
  MpValue r, f;
  MP_SetWord(f, m);
  MP_Mul(r, a, f);
  return r;
}

MpValue power_of_two(int32_t k) {
  MpValue one, r;
  MP_SetWord(one, 1);
  MP_ShiftLeft(r, one, k);
  return r;
}

// d (1 + 16 + 16^2 + ...) over `digits` digits, with the low digits
// negated when `alternate` (the top digit stays d): every window of the
// recoding the same digit, or the same magnitude.
MpValue repeated_digit(uint32_t d, int32_t digits, bool alternate) {
  MpValue r;
  for (int32_t i = digits - 1; i >= 0; --i) {
    MpValue shifted;
    MP_ShiftLeft(shifted, r, 4);
    MpValue digit;
    MP_SetWord(digit, d);
    if (alternate && i != digits - 1 && i % 2 == 0) {
      MP_Sub(r, shifted, digit);
    } else {
      MP_Add(r, shifted, digit);
    }
  }
  return r;
}

// The scalars no multiplication may get wrong, as 24-byte strings.
std::vector<Bytes> edge_scalars(EC_CURVE_ID curve) {
  const MpValue n = value(ec_test::order(curve));
  const MpValue group = times(n, spec(curve).cofactor);
  const int32_t n_bits = MP_BitLength(n);
  std::vector<MpValue> values;
  for (int32_t small : {0, 1, 2, 3, 7, 15, 16, 17, 31, 32, 33})
    values.push_back(plus(MpValue(), small));
  for (const MpValue& m : {n, group, times(n, 3)}) {
    for (int32_t d : {-2, -1, 0, 1, 2}) values.push_back(plus(m, d));
  }
  // Long zero runs and top bits.
  for (int32_t k : {4, 5, 63, 64, 100, n_bits - 2, n_bits - 1, n_bits, n_bits + 1, 191})
    values.push_back(power_of_two(k));
  for (int32_t k : {100, 160, 191}) values.push_back(plus(power_of_two(k), 1));
  for (int32_t k : {n_bits - 1, n_bits, n_bits + 1, 192})
    values.push_back(plus(power_of_two(k), -1));
  // Every window the same digit.
  for (uint32_t d : {1u, 3u, 7u, 9u, 15u}) {
    values.push_back(repeated_digit(d, 40, false));
    values.push_back(repeated_digit(d, 40, true));
  }
  std::vector<Bytes> out;
  for (const MpValue& v : values) {
    if (Bytes b = scalar_bytes(v); !b.empty()) out.push_back(b);
  }
  return out;
}

// The points to multiply: encoded, with a name.
struct NamedPoint {
  std::string name;
  Bytes encoded;
};

Bytes infinity(EC_CURVE_ID curve) {
  Bytes o(ec_test::base_point(curve).size(), 0);
  o[0] = 0x04;
  return o;
}

// A point of the curve outside the subgroup of order n: of order 2n.
Bytes point_of_order_2n(EC_CURVE_ID curve) {
  const EC_COEFFS k = ec_test::coefficients(curve);
  for (uint32_t x0 = 1; x0 < 100; ++x0) {
    EC_POINT p{};
    p.x[0] = x0;
    if (EC2_Decompress(spec(curve).selector, 0, p.x, p.y, &k) != 1) continue;
    Bytes encoded = ec_test::encode(curve, p);
    EC_OCTETS o = ec_test::octets(encoded);
    if (EC_ValidatePublicKey(curve, nullptr, &o) == -4) return encoded;
  }
  ADD_FAILURE() << "no point of order 2n found";
  return {};
}

// (0, sqrt(b)): sqrt(b) = b^(2^162), the Frobenius map run backwards.
Bytes point_of_order_2(EC_CURVE_ID curve) {
  const EC_COEFFS k = ec_test::coefficients(curve);
  GF2M_ELEMENT y{};
  std::copy(std::begin(k.b), std::end(k.b), y.w);
  for (int i = 0; i < 162; ++i) GF2M_Square(spec(curve).selector, &y, &y);
  EC_POINT p{};
  std::copy(std::begin(y.w), std::end(y.w), p.y);
  return ec_test::encode(curve, p);
}

std::vector<NamedPoint> points(EC_CURVE_ID curve, tk_test::SeededRandom& rng) {
  const Bytes g = ec_test::base_point(curve);
  std::vector<NamedPoint> out = {{"G", g}, {"rG", ec_test::multiply(curve, rng.bytes(21), g)}};
  if (curve != EC_SECP160R1) {
    out.push_back({"order 2n", point_of_order_2n(curve)});
    out.push_back({"order 2", point_of_order_2(curve)});
  }
  out.push_back({"O", infinity(curve)});
  return out;
}

// k P by the public reference of the curve.
Bytes reference(EC_CURVE_ID curve, const Bytes& k, const Bytes& point) {
  const EC_COEFFS coeffs = ec_test::coefficients(curve);
  const EC_POINT p = ec_test::decode(curve, point);
  const ec_test::Words kw = ec_test::words(k);
  EC_POINT r{};
  const int rc = curve == EC_SECP160R1
                     ? ECP_Multiply(0, &p, kw.data(), &r, &coeffs)
                     : EC2_Multiply(spec(curve).selector, &p, kw.data(), &r, &coeffs);
  EXPECT_EQ(rc, 1);
  return ec_test::encode(curve, r);
}

void expect_secret_matches(EC_CURVE_ID curve, const Bytes& k, const NamedPoint& p) {
  const std::string where =
      std::string(ec_test::curve_name(curve)) + ", " + p.name + ", k = " + to_hex(k);
  int rc = -9;
  const Bytes secret = ec_test::multiply(curve, k, p.encoded, &rc);
  ASSERT_EQ(rc, 0) << where;
  const Bytes want = reference(curve, k, p.encoded);
  EXPECT_EQ(to_hex(secret), to_hex(want)) << where;
  if (curve == EC_SECP160R1) {
    // The 32-bit build's limbs on the same path.
    const ec::detail::SecretDigits digits(ec_test::words(k).data(),
                                          ec::detail::group_order(spec(curve)));
    EC_POINT r{};
    ASSERT_EQ(ec::detail::prime_multiply_secret<uint32_t>(ec_test::decode(curve, p.encoded), digits,
                                                          r, ec_test::coefficients(curve)),
              1);
    EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want)) << "32-bit limbs, " << where;
  }
}

TEST(EcSecretMultiply, EdgeScalarsOnEveryKindOfPoint) {
  tk_test::SeededRandom rng(2163);
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    const std::vector<Bytes> scalars = edge_scalars(c.id);
    ASSERT_GE(scalars.size(), 50u) << c.name;
    for (const NamedPoint& p : points(c.id, rng)) {
      for (const Bytes& k : scalars) expect_secret_matches(c.id, k, p);
    }
  }
}

// On every path of the processor (the binary fields' products with and
// without the carry-less multiplication instruction).
TEST(EcSecretMultiply, RandomScalarsBelowTheOrderAndBeyondIt) {
  tk_test::on_every_cpu_path([] {
    tk_test::SeededRandom rng(160);
    for (const ec_test::NamedCurve& c : ec_test::kCurves) {
      const std::vector<NamedPoint> all = points(c.id, rng);
      for (int i = 0; i < 12; ++i) {
        const NamedPoint& p = all[static_cast<std::size_t>(i) % all.size()];
        // Mostly below n, as keys and nonces are; some of full width.
        const Bytes k = i % 3 == 0 ? rng.bytes(kScalarBytes) : rng.bytes(rng.between(1, 21));
        expect_secret_matches(c.id, k, p);
      }
    }
  });
}

// The recoding itself: a count of digits fixed by the curve, every digit
// odd and within the window, the top one positive, and the digits summing
// to k mod h n made odd.
TEST(EcSecretMultiply, RecodingIsRegularAndExact) {
  tk_test::SeededRandom rng(41);
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    const ec::detail::GroupOrder order = ec::detail::group_order(spec(c.id));
    const MpValue group = times(value(ec_test::order(c.id)), spec(c.id).cofactor);
    std::vector<Bytes> scalars = edge_scalars(c.id);
    for (int i = 0; i < 20; ++i) scalars.push_back(rng.bytes(kScalarBytes));
    for (const Bytes& k : scalars) {
      const ec::detail::SecretDigits digits(ec_test::words(k).data(), order);
      ASSERT_EQ(digits.count(), (MP_BitLength(group) + 3) / 4) << c.name;
      MpValue sum;
      for (int i = digits.count() - 1; i >= 0; --i) {
        const uint32_t magnitude = 2 * digits.slot(i) + 1;
        ASSERT_LE(magnitude, 15u);
        const bool negative = digits.negative(i) != 0;
        if (i == digits.count() - 1) {
          EXPECT_FALSE(negative) << "top digit, " << to_hex(k);
        }
        MpValue shifted, d;
        MP_ShiftLeft(shifted, sum, 4);
        MP_SetWord(d, magnitude);
        (negative ? MP_Sub : MP_Add)(sum, shifted, d);
      }
      MpValue reduced;
      MP_Mod(reduced, value(k), group);
      const bool even = MP_TestBit(reduced, 0) == 0;
      EXPECT_EQ(digits.was_even() != 0, even) << to_hex(k);
      EXPECT_EQ(sum.hex(), plus(reduced, even ? 1 : 0).hex()) << c.name << ", k = " << to_hex(k);
    }
  }
}

// The joint public sum of a verification, aP + bQ with both scalars walked
// together, against the two public products added: every pair of the
// curve's kinds of point (on sect163k1 both the tau-adic walk, for points of
// the subgroup, and the non-adjacent one, for the others), edge and random
// scalars of unequal lengths.
TEST(EcJointPublicSum, EqualsTheSumOfTheTwoProducts) {
  tk_test::SeededRandom rng(4163);
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    const EC_COEFFS coeffs = ec_test::coefficients(c.id);
    const std::vector<NamedPoint> all = points(c.id, rng);
    std::vector<Bytes> scalars = edge_scalars(c.id);
    for (int i = 0; i < 6; ++i) scalars.push_back(rng.bytes(rng.between(1, 21)));
    for (std::size_t i = 0; i < scalars.size(); ++i) {
      const Bytes& a = scalars[i];
      const Bytes& b = scalars[(i * 7 + 3) % scalars.size()];
      const NamedPoint& p = all[i % all.size()];
      const NamedPoint& q = all[(i / all.size()) % all.size()];
      const EC_POINT pp = ec_test::decode(c.id, p.encoded);
      const EC_POINT qp = ec_test::decode(c.id, q.encoded);
      const EC_POINT ap = ec_test::decode(c.id, reference(c.id, a, p.encoded));
      const EC_POINT bq = ec_test::decode(c.id, reference(c.id, b, q.encoded));
      EC_POINT want{}, got{};
      if (c.id == EC_SECP160R1) {
        ECP_Add(&ap, &bq, &want, &coeffs);
      } else {
        EC2_Add(spec(c.id).selector, &ap, &bq, &want, &coeffs);
      }
      ASSERT_TRUE(ec::detail::combine_public(spec(c.id), pp, ec_test::words(a).data(), qp,
                                             ec_test::words(b).data(), got));
      EXPECT_EQ(to_hex(ec_test::encode(c.id, got)), to_hex(ec_test::encode(c.id, want)))
          << c.name << ", " << p.name << " x " << to_hex(a) << " + " << q.name << " x "
          << to_hex(b);
    }
  }
}

}  // namespace
