// The Koblitz path's integer side: Solinas' rounding, the partial reduction
// modulo delta and the tau-adic non-adjacent form, each checked against
// what it promises (a norm bound, a congruence shown on the curve, the
// value of the digits).
#include "pubkey/ec/ec_tnaf.h"
#include "pubkey/ec/ec_curves_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ec_test_util.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_signed.h"
#include "pubkey/mp/mp_values.h"
#include "support/seeded_random.h"

namespace {

using ec_test::Bytes;
using ec_test::Words;
using tk_test::MpValue;
using tk_test::to_hex;

// Signed hex inputs of TAU_PartialReduce. kOrder is the same number as the 04000... scalar below,
// written without its leading zero digit.
const char* const kS0 = "22234d1ad242673bdcb51";
const char* const kS1 = "-9ff426b17bfc40112ada";
const char* const kOrder = "4000000000000000000020108a2e0cc0d99f8a5ef";

// Scalars that reach the ends of the range as well as its middle.
std::vector<Bytes> scalars() {
  // The fixed seed makes a failing scalar come back on the next run. No scalar is longer than 24
  // bytes, because ec_test::words has room for six words; the 24 bytes of FF fill them completely
  // and lie far above n, and the last two fixed values are n and n - 1.
  tk_test::SeededRandom rng(1163);
  std::vector<Bytes> k = {Bytes{1},
                          Bytes{2},
                          Bytes{3},
                          Bytes(24, 0xFF),
                          tk_test::from_hex("04000000000000000000020108a2e0cc0d99f8a5ef"),
                          tk_test::from_hex("04000000000000000000020108a2e0cc0d99f8a5ee")};
  for (int i = 0; i < 12; ++i) k.push_back(rng.bytes(rng.between(1, 24)));
  return k;
}

// Digits are packed as 2-bit codes, sixteen to a word with the lowest first: code 1 is +1, code 2
// is -1, and the rest read as 0. Digit 17, for example, sits in bits 2 and 3 of word 1.
int digit(const EC_NAF& naf, uint32_t i) {
  const uint32_t code = (naf.words[i / 16] >> (2 * (i % 16))) & 3;
  return code == 1 ? 1 : code == 2 ? -1 : 0;
}

EC_POINT g() { return ec_test::decode(EC_SECT163K1, ec_test::base_point(EC_SECT163K1)); }

// |m| P, negated for a negative m.
EC_POINT signed_multiple(const MpValue& m, const EC_POINT& p) {
  // The multiplication takes plain words without a sign, so the magnitude is multiplied first and
  // the sign applied to the resulting point.
  const EC_COEFFS coeffs = ec_test::coefficients(EC_SECT163K1);
  Bytes magnitude(24);
  MpValue abs_m = m;
  abs_m.get()->sign = 0;
  const int32_t n = MP_ToOctets(magnitude.data(), abs_m);
  magnitude.resize(static_cast<std::size_t>(n));
  const Words w = ec_test::words(magnitude);
  EC_POINT r{};
  EC2_Multiply(1, &p, w.data(), &r, &coeffs);
  const EC_POINT o{};
  // O - R is -R, which gives the multiple for a negative m.
  if (m.get()->sign != 0) EC2_Subtract(1, &o, &r, &r, &coeffs);
  return r;
}

// tau^j(G) on sect163k1 for the powers the walks take, from a model of
// GF(2^163) squaring; O stays O.
TEST(Tnaf, FrobeniusPowersOfTheBasePoint) {
  struct Power {
    int (*frobenius)(int, const EC_POINT*, EC_POINT*);
    const char* x;
    const char* y;
  };
  // Coordinates are 21 bytes each in hex, so "04", x and y joined are the uncompressed encoding
  // that encode() returns.
  const Power powers[] = {
      {EC2_Frobenius4, "00ebf33618fffbc7e00eb2af9dd77b4f43e0e0c3a6",
       "07e0a5c23ab6b8b0d2796ad2aca3b345e5a43ea5e0"},
      {EC2_Frobenius8, "06d76b2ebdc0e65aeae32ee168200d92a41339c8b1",
       "0651b2a3795aea96943c9c1f5f75d1cb8775430107"},
      {EC2_Frobenius12, "00c9ed68717d65b34cf560de825ea4c4a5327b464f",
       "057ec51e8f86008adb7d28e18a09d9009e9c72fafc"},
      {EC2_Frobenius16, "0443eab75f5bd44a7d4235899b4b36ac149f8f3a97",
       "02f072cadd5d2508536197feb9e4c83b0cda476e5e"},
  };
  const EC_POINT base = g();
  for (const Power& p : powers) {
    EC_POINT r{};
    ASSERT_EQ(p.frobenius(1, &base, &r), 1);
    EXPECT_EQ(to_hex(ec_test::encode(EC_SECT163K1, r)), std::string("04") + p.x + p.y);
    const EC_POINT o{};
    ASSERT_EQ(p.frobenius(1, &o, &r), 1);
    EXPECT_EQ(EC2_IsInfinity(&r), 1);
    // The same call with 3 instead of 1 as its first argument has to report 0.
    EXPECT_EQ(p.frobenius(3, &base, &r), 0);
  }
}

TEST(Tnaf, DigitsAreNonAdjacentShortAndWorthTheScalar) {
  const EC_COEFFS coeffs = ec_test::coefficients(EC_SECT163K1);
  const EC_POINT base = g();
  for (const Bytes& k : scalars()) {
    const Words kw = ec_test::words(k);
    EC_NAF naf{};
    ASSERT_EQ(TAU_ComputeTNAF(kw.data(), &naf), 1);
    // Solinas: a reduced scalar has a TNAF of at most m + a + 3 digits.
    EXPECT_LE(naf.count, 167u) << to_hex(k);
    // n = delta times its conjugate reduces to nothing at all.
    if (naf.count > 0) {
      // The top digit must not be zero, or the count would overstate the length. The guard matters
      // for k = n, whose count may be 0, where count - 1 would wrap around.
      EXPECT_NE(digit(naf, naf.count - 1), 0) << "no leading zero digit";
    }
    // Written as i + 1 < count because count is unsigned: with count 0, a bound of count - 1 would
    // wrap to a huge value.
    for (uint32_t i = 0; i + 1 < naf.count; ++i) {
      EXPECT_FALSE(digit(naf, i) != 0 && digit(naf, i + 1) != 0)
          << "digits " << i << ", " << i + 1 << " of " << to_hex(k);
    }
    // The sum of u_i tau^i G, by Horner's rule with single Frobenius steps.
    EC_POINT sum{};
    // From the top digit down, sum becomes tau(sum) + u_i G. Digits -1, 0, 1 (lowest first) give
    // G, then tau(G), then tau^2(G) - G. With no digits the loop is skipped and sum stays O, which
    // is what k = n must give.
    for (uint32_t i = naf.count; i-- > 0;) {
      EC2_Frobenius(1, &sum, &sum);
      if (digit(naf, i) > 0) EC2_Add(1, &sum, &base, &sum, &coeffs);
      if (digit(naf, i) < 0) EC2_Subtract(1, &sum, &base, &sum, &coeffs);
    }
    EC_POINT want{};
    // The expected point comes from the ordinary multiplication with the unreduced scalar, so it
    // does not depend on the tau-adic code.
    EC2_Multiply(1, &base, kw.data(), &want, &coeffs);
    EXPECT_EQ(to_hex(ec_test::encode(EC_SECT163K1, sum)),
              to_hex(ec_test::encode(EC_SECT163K1, want)))
        << to_hex(k);
  }
  // Left uninitialised on purpose of the check below: the count of 0 has to be written by the call
  // itself.
  EC_NAF naf;
  const Words zero{};
  ASSERT_EQ(TAU_ComputeTNAF(zero.data(), &naf), 1);
  EXPECT_EQ(naf.count, 0u);
}

// r0 + r1 tau is congruent to k modulo delta, shown on the curve
// (r0 G + r1 tau(G) = k G), and is small: its norm is at most 4/7 of n.
TEST(Tnaf, PartialReductionIsCongruentAndSmall) {
  const MpValue s0(kS0), s1(kS1), n(kOrder);
  const EC_COEFFS coeffs = ec_test::coefficients(EC_SECT163K1);
  const EC_POINT base = g();
  EC_POINT tau_g{};
  // tau(G) is computed once, since r1 tau(G) is the second term for each scalar.
  EC2_Frobenius(1, &base, &tau_g);
  for (const Bytes& k : scalars()) {
    MpValue r0, r1;
    ASSERT_EQ(TAU_PartialReduce(s0, s1, n, MpValue(to_hex(k)), r0, r1), 1) << to_hex(k);
    EC_POINT sum{};
    // r0 and r1 can be negative, hence signed_multiple rather than a direct multiplication.
    const EC_POINT a = signed_multiple(r0, base);
    const EC_POINT b = signed_multiple(r1, tau_g);
    EC2_Add(1, &a, &b, &sum, &coeffs);
    const Words kw = ec_test::words(k);
    EC_POINT want{};
    EC2_Multiply(1, &base, kw.data(), &want, &coeffs);
    EXPECT_EQ(to_hex(ec_test::encode(EC_SECT163K1, sum)),
              to_hex(ec_test::encode(EC_SECT163K1, want)))
        << to_hex(k);

    // 7 (r0^2 + r0 r1 + 2 r1^2) <= 4 n
    MpValue t, norm, seven_norm, four_n;
    // Builds r0^2 + r0 r1 + 2 r1^2, the norm of r0 + r1 tau. The last square is added twice
    // instead of being doubled. For r0 = 1 and r1 = -1 this gives 1 - 1 + 2 = 2.
    MP_Mul(norm, r0, r0);
    MP_Mul(t, r0, r1);
    MP_Add(norm, norm, t);
    MP_Mul(t, r1, r1);
    MP_Add(norm, norm, t);
    MP_Add(norm, norm, t);
    // Multiplying both sides out keeps the 4/7 bound in whole numbers, so no division can blur the
    // comparison.
    MP_Mul(seven_norm, norm, MpValue("7"));
    MP_Mul(four_n, n, MpValue("4"));
    EXPECT_LE(MP_Compare(seven_norm, four_n), 0) << to_hex(k) << ": norm " << norm.hex();
  }
}

// The rounding is exact: over a grid of fractions that lands on the edges
// of Solinas' regions, every rounded point is within norm 4/7.
TEST(Tnaf, RoundingStaysWithinTheBound) {
  // %llx prints an unsigned value, so the sign is written separately: -42 becomes "-2a".
  const auto hex = [](int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s%llx", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(v < 0 ? -v : v));
    return MpValue(buf);
  };
  // Reads just the lowest word, which is enough for quotients of fractions between -2 and 2. A
  // zero may have no words in use, so that case is answered before words[0] is read.
  const auto value = [](const MpValue& v) {
    const int64_t x = v.get()->used == 0 ? 0 : static_cast<int64_t>(v.get()->words[0]);
    return v.get()->sign != 0 ? -x : x;
  };
  const int64_t d = 840;  // divisible by 2, 3, 4, 5, 6, 7, 8
  // Steps of 42 and 35 give 81 values of a/d and 97 of b/d, each running from -2 to 2 with both
  // ends included.
  for (int64_t a = -2 * d; a <= 2 * d; a += d / 20) {
    for (int64_t b = -2 * d; b <= 2 * d; b += d / 24) {
      MpValue q0, q1;
      ASSERT_EQ(TAU_Round(hex(a), hex(d), hex(b), hex(d), q0, q1), 1);
      // The rounding errors stay scaled by d, so the bound is scaled by d^2. For a/d = 420/840
      // rounded to 0 with e1 = 0, the left side is 7 * 176400 = 1234800 and the right side 4 *
      // 705600 = 2822400.
      const int64_t e0 = a - value(q0) * d;
      const int64_t e1 = b - value(q1) * d;
      EXPECT_LE(7 * (e0 * e0 + e0 * e1 + 2 * e1 * e1), 4 * d * d)
          << a << "/" << d << ", " << b << "/" << d;
    }
  }
  MpValue q0, q1;
  // A zero denominator in the first fraction and a negative one in the second are both refused.
  EXPECT_EQ(TAU_Round(MpValue("1"), MpValue("0"), MpValue("1"), MpValue("1"), q0, q1), 0);
  EXPECT_EQ(TAU_Round(MpValue("1"), MpValue("1"), MpValue("1"), MpValue("-3"), q0, q1), 0);
}

// An EC_SIGNED_INT with its own storage, from signed hex.
class Signed {
 public:
  // The hex value has to fit in capacity words, as the copy into words_ does not check it. The
  // default of 12 words (384 bits) leaves room for the results of the tests below.
  explicit Signed(const std::string& hex = "0", uint16_t capacity = 12) : words_(capacity) {
    v_ = {0, 0, words_.data(), capacity};
    const MpValue m(hex);
    const std::vector<uint32_t> w = m.words();
    std::copy(w.begin(), w.end(), words_.begin());
    v_.used = static_cast<uint16_t>(w.size());
    // The record's sign is -1, 0 or 1, with 0 kept for the value zero, while MpValue marks a
    // negative number with any nonzero sign. hex() maps it back to 0 or 1.
    v_.sign = static_cast<int16_t>(w.empty() ? 0 : (m.get()->sign != 0 ? -1 : 1));
  }
  EC_SIGNED_INT* get() { return &v_; }
  std::string hex() const {
    const MpValue m = MpValue::of_words(
        v_.sign < 0 ? 1 : 0, std::vector<uint32_t>(words_.begin(), words_.begin() + v_.used));
    MpValue t;
    MP_Copy(t, m);
    return t.hex();
  }

 private:
  // v_ points into this buffer, so hand an object on through get() rather than by copying it.
  std::vector<uint32_t> words_;
  EC_SIGNED_INT v_;
};

TEST(SignedIntegers, AdaptersAgreeWithTheBigIntegers) {
  tk_test::SeededRandom rng(77);
  for (int i = 0; i < 200; ++i) {
    // At most 20 bytes per operand, so a product needs no more than 40 bytes, or 10 of the 12
    // words.
    std::string ha = (rng.between(0, 1) != 0 ? "-" : "") + to_hex(rng.bytes(rng.between(1, 20)));
    std::string hb = (rng.between(0, 1) != 0 ? "-" : "") + to_hex(rng.bytes(rng.between(1, 20)));
    // Makes sure that the refusal of a zero divisor is reached at least once.
    if (i == 0) hb = "0";
    const MpValue a(ha), b(hb);
    MpValue want, wq, wr;
    Signed sa(ha), sb(hb), r, q, rem;
    ASSERT_EQ(EC_SignedAdd(sa.get(), sb.get(), r.get()), 1);
    MP_Add(want, a, b);
    EXPECT_EQ(r.hex(), want.hex());
    ASSERT_EQ(EC_SignedSubtract(sa.get(), sb.get(), r.get()), 1);
    MP_Sub(want, a, b);
    EXPECT_EQ(r.hex(), want.hex());
    ASSERT_EQ(EC_SignedMultiply(sa.get(), sb.get(), r.get()), 1);
    MP_Mul(want, a, b);
    EXPECT_EQ(r.hex(), want.hex());
    ASSERT_EQ(EC_SignedDouble(sa.get(), r.get()), 1);
    MP_ShiftLeft1(want, a);
    EXPECT_EQ(r.hex(), want.hex());
    if (MP_BitLength(b) != 0) {
      ASSERT_EQ(EC_SignedDivMod(sa.get(), sb.get(), q.get(), rem.get()), 1);
      MP_DivMod(wq, wr, a, b);
      EXPECT_EQ(q.hex() + " " + rem.hex(), wq.hex() + " " + wr.hex());
    } else {
      EXPECT_EQ(EC_SignedDivMod(sa.get(), sb.get(), q.get(), rem.get()), 0);
    }
    const int c = MP_CompareMagnitude(a, b);
    // The expected value is cut down to its sign, because the adapter must return exactly -1, 0 or
    // 1.
    EXPECT_EQ(EC_SignedCompareMagnitude(sa.get(), sb.get()), c > 0 ? 1 : (c < 0 ? -1 : 0));
  }
  // A result beyond its record's capacity is refused and leaves it alone.
  Signed big("ffffffffffffffffffffffff"), small("7", 2);
  // The square of this 96-bit value needs six words, and small has two.
  EXPECT_EQ(EC_SignedMultiply(big.get(), big.get(), small.get()), 0);
  EXPECT_EQ(small.hex(), "7");
}

TEST(SignedIntegers, RoundingDivisionAndTheTnafStep) {
  // The quotient is floor((2a + b) / 2b), so halves round upwards, and the fraction is the
  // remainder over 2b. For -5 / 3 that is floor(-7 / 6) = -2 with remainder 5, hence 5/6; for -7 /
  // 2 it is -12 / 4 = -3 exactly.
  struct Case {
    const char* a;
    const char* b;
    const char* quotient;
    double fraction;
  } cases[] = {
      {"7", "2", "4", 0.0},      {"5", "3", "2", 1.0 / 6},
      {"-7", "2", "-3", 0.0},    {"-5", "3", "-2", 5.0 / 6},
      {"0", "5", "0", 0.5},      {"4", "5", "1", 0.3},
      {"-1", "3", "0", 1.0 / 6}, {"-400000000000000000", "800000000000000000", "0", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    Signed a(c.a), b(c.b), q;
    const double fraction = EC_SignedRoundDivide(a.get(), b.get(), q.get());
    EXPECT_EQ(q.hex(), c.quotient);
    EXPECT_NEAR(fraction, c.fraction, 1e-12);
  }
  // Large values: q 2b <= 2a + b < (q + 1) 2b, and the fraction is what is
  // left of it.
  tk_test::SeededRandom rng(78);
  for (int i = 0; i < 100; ++i) {
    const std::string ha = (i % 2 != 0 ? "-" : "") + to_hex(rng.bytes(rng.between(1, 40)));
    // The appended digit 1 keeps b positive even if the random bytes are all zero.
    const std::string hb = to_hex(rng.bytes(rng.between(1, 20))) + "1";
    Signed a(ha), b(hb), q;
    const double fraction = EC_SignedRoundDivide(a.get(), b.get(), q.get());
    // Recomputes 2a + b and 2b with the big integers; left is the remainder, which must lie in [0,
    // 2b). A quotient cut off towards zero would make it negative for some negative a.
    MpValue num, den, low, left;
    MP_ShiftLeft1(num, MpValue(ha));
    MP_Add(num, num, MpValue(hb));
    MP_ShiftLeft1(den, MpValue(hb));
    MP_Mul(low, MpValue(q.hex()), den);
    MP_Sub(left, num, low);
    EXPECT_GE(MP_Compare(left, MpValue("0")), 0) << ha << " / " << hb;
    EXPECT_LT(MP_Compare(left, den), 0) << ha << " / " << hb;
    EXPECT_GE(fraction, 0.0);
    EXPECT_LT(fraction, 1.0);
  }
  Signed a("5"), zero("0"), minus("-3"), q("9");
  // -1.0 cannot be mistaken for a fraction, as those lie in [0, 1). A refused division also leaves
  // q at 9.
  EXPECT_EQ(EC_SignedRoundDivide(a.get(), zero.get(), q.get()), -1.0);
  EXPECT_EQ(EC_SignedRoundDivide(a.get(), minus.get(), q.get()), -1.0);
  EXPECT_EQ(q.hex(), "9");

  // The sum is r1 + r0 / 2 for an even r0, and the return value is its sign: -6 and 5 give 5 - 3 =
  // 2 and 1, while -a (-10) and 1 give 1 - 5 = -4 and -1.
  struct Step {
    const char* r0;
    const char* r1;
    const char* sum;
    int sign;
  } steps[] = {{"-6", "5", "2", 1}, {"4", "-2", "0", 0}, {"-a", "1", "-4", -1}, {"0", "0", "0", 0}};
  for (const Step& s : steps) {
    Signed r0(s.r0), r1(s.r1), r;
    EXPECT_EQ(TAU_AddHalf(r0.get(), r1.get(), r.get()), s.sign) << s.r0 << " " << s.r1;
    EXPECT_EQ(r.hex(), s.sum);
  }
}

}  // namespace
