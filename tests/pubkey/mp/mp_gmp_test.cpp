// Every multiprecision operation against GMP, over random operands of 0 to
// 74 words built to hit the edges: words of all ones, single top bits, zero
// runs, both signs, both zero forms and unnormalised high zero words.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gmp_support.h"
#include "pubkey/mp/mont_kernel_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "support/cpu_paths.h"

namespace {

using tk_test::expect_value;
using tk_test::MpValue;
using tk_test::Operands;
using tk_test::show;
using tk_test::Z;

using MpBinary = std::function<int(MP_INT*, const MP_INT*, const MP_INT*)>;
using GmpBinary = std::function<void(mpz_ptr, mpz_srcptr, mpz_srcptr)>;

// op(r, a, b) into a fresh record, into a, and into b, all against GMP.
void check_binary(const MpBinary& op, const GmpBinary& ref, const MpValue& a, const MpValue& b,
                  const char* name) {
  // Each output is the reference value computed once from untouched operands, so the two runs that
  // overwrite an operand are held to the same answer as the run into a fresh record. A failed
  // ASSERT leaves only this helper; the calling loop goes on with its next step.
  Z want;
  ref(want, Z(a), Z(b));
  MpValue r;
  ASSERT_EQ(op(r, a, b), 1) << name << " " << show(a, b);
  expect_value(r, want, std::string(name) + " " + show(a, b));
  // The destination starts as a copy of a and is also the first operand, so an operation that
  // stores result words before it has read all of a would give a wrong value here.
  MpValue ra = a;
  ASSERT_EQ(op(ra, ra, b), 1);
  expect_value(ra, want, std::string(name) + " into a, " + show(a, b));
  MpValue rb = b;
  ASSERT_EQ(op(rb, a, rb), 1);
  expect_value(rb, want, std::string(name) + " into b, " + show(a, b));
}

// Each round takes one operand pair through the signed forms, the magnitude forms and the
// single-word forms. GMP has no direct match for the last two, so their expected values are built
// from absolute values with the sign put back by hand.
TEST(MpAgainstGmp, SumsDifferencesAndComparisons) {
  Operands gen(1);
  for (int i = 0; i < 600; ++i) {
    const MpValue a = gen.any();
    // Every fifth pair is equal, which random operands would rarely give: the difference must then
    // be a zero in normal form and both comparisons must report equality.
    const MpValue b = (i % 5 == 0) ? a : gen.any();
    check_binary(MP_Add, mpz_add, a, b, "add");
    check_binary(MP_Sub, mpz_sub, a, b, "sub");
    const int c = MP_Compare(a, b);
    const int want = mpz_cmp(Z(a), Z(b));
    // mpz_cmp promises only the sign of its result, so it is folded to -1, 0 or 1. MP_Compare is
    // held to exactly these values, while the magnitude comparison below is folded on both sides
    // and held to its sign alone.
    EXPECT_EQ(c, (want > 0) - (want < 0)) << "compare " << show(a, b);
    const int cm = MP_CompareMagnitude(a, b);
    const int want_m = mpz_cmpabs(Z(a), Z(b));
    EXPECT_EQ((cm > 0) - (cm < 0), (want_m > 0) - (want_m < 0))
        << "compare magnitude " << show(a, b);

    // Magnitude forms keep the destination's sign (zero has sign 0).
    MpValue r = MpValue::raw(1, {7});
    // The destination comes in as -7, and its old sign is meant to survive the call while its old
    // magnitude is not.
    ASSERT_EQ(MP_AddMagnitude(r, a, b), 1);
    Z sum, abs_b;
    mpz_abs(sum, Z(a));
    mpz_abs(abs_b, Z(b));
    mpz_add(sum, sum, abs_b);
    // With the destination negative, |a| = 2 and |b| = 3 must give -5. If both are zero, the
    // negation leaves GMP's zero unsigned, as the normal form requires.
    mpz_neg(sum, sum);
    expect_value(r, sum, "add magnitude " + show(a, b));

    MpValue d = MpValue::raw(1, {7});
    // A magnitude difference exists only for |a| >= |b|. Otherwise the call must return 0 and
    // leave the destination as it was, which the preset -7 makes visible.
    if (want_m >= 0) {
      ASSERT_EQ(MP_SubMagnitude(d, a, b), 1) << show(a, b);
      Z diff;
      mpz_abs(diff, Z(a));
      Z mb;
      mpz_abs(mb, Z(b));
      mpz_sub(diff, diff, mb);
      mpz_neg(diff, diff);
      expect_value(d, diff, "sub magnitude " + show(a, b));
    } else {
      EXPECT_EQ(MP_SubMagnitude(d, a, b), 0) << show(a, b);
      EXPECT_EQ(d.hex(), "-7");
    }

    // The word is added to the magnitude, not to the signed value: a = -5 and w = 3 give -8, not
    // -2.
    const uint32_t w = gen.word();
    MpValue s = a;
    ASSERT_EQ(MP_AddWord(s, s, w), 1);
    Z abs_a;
    mpz_abs(abs_a, Z(a));
    Z want_s;
    mpz_add_ui(want_s, abs_a, w);
    // The sign is taken from the value, not from the record's sign field. A zero operand stored
    // with sign 1 counts as zero, so the sum is expected to be +w.
    if (Z(a).sign() < 0) mpz_neg(want_s, want_s);
    expect_value(s, want_s, "add word " + a.hex());

    MpValue t = a;
    // The word comes off the magnitude, so a = -5 and w = 3 give -2, and a word above |a| must be
    // refused. The cast turns the wrapper into a plain GMP pointer, since mpz_cmp_ui is a macro
    // and may not trigger the conversion by itself.
    if (mpz_cmp_ui(static_cast<mpz_srcptr>(abs_a), w) >= 0) {
      ASSERT_EQ(MP_SubWord(t, t, w), 1);
      Z want_t;
      mpz_sub_ui(want_t, abs_a, w);
      if (Z(a).sign() < 0) mpz_neg(want_t, want_t);
      expect_value(t, want_t, "sub word " + a.hex());
    } else {
      EXPECT_EQ(MP_SubWord(t, t, w), 0);
    }
  }
}

// One generic lambda checks the shifts by a count and the shifts by one bit, taking our operation,
// its GMP counterpart and the bit count separately.
TEST(MpAgainstGmp, Shifts) {
  Operands gen(2);
  for (int i = 0; i < 400; ++i) {
    const MpValue a = gen.any();
    // Counts below 64 stay within the first two words. The others run to 2499, past the 2368 bits
    // of a 74-word operand, so right shifts that leave nothing are covered too.
    const int32_t n = gen.below(i % 4 == 0 ? 64 : 2500);
    // Shifts move the magnitude and keep the sign, into a new record and
    // into the operand itself.
    auto check = [&](auto ours, auto theirs, int32_t bits, const std::string& what) {
      // The reference shifts |a| and restores the sign afterwards because mpz_fdiv_q_2exp rounds
      // down: -5 shifted right by one would give -3, while shifting the magnitude gives -2.
      Z want;
      mpz_abs(want, Z(a));
      theirs(want, want, static_cast<mp_bitcnt_t>(bits));
      if (Z(a).sign() < 0) mpz_neg(want, want);
      MpValue r;
      ASSERT_EQ(ours(r.get(), a.get()), 1);
      expect_value(r, want, what + " " + a.hex());
      MpValue in_place = a;
      ASSERT_EQ(ours(in_place.get(), in_place.get()), 1);
      expect_value(in_place, want, what + " in place " + a.hex());
    };
    const std::string by = std::to_string(n);
    check([n](MP_INT* r, const MP_INT* x) { return MP_ShiftLeft(r, x, n); }, mpz_mul_2exp, n,
          "left " + by);
    check([n](MP_INT* r, const MP_INT* x) { return MP_ShiftRight(r, x, n); }, mpz_fdiv_q_2exp, n,
          "right " + by);
    check(MP_ShiftLeft1, mpz_mul_2exp, 1, "left 1");
    check(MP_ShiftRight1, mpz_fdiv_q_2exp, 1, "right 1");
  }
}

// Besides the general product, the square is taken with source and destination in one record,
// where each word of the operand is still needed after the first result words are known.
TEST(MpAgainstGmp, ProductsAndSquares) {
  Operands gen(3);
  for (int i = 0; i < 400; ++i) {
    const MpValue a = gen.any();
    const MpValue b = gen.any();
    check_binary(MP_Mul, mpz_mul, a, b, "mul");
    MpValue s = a;
    ASSERT_EQ(MP_Sqr(s, s), 1);
    Z want;
    mpz_mul(want, Z(a), Z(a));
    expect_value(s, want, "sqr " + a.hex());
  }
}

// The quotient is rounded toward zero and the remainder takes the dividend's sign: -7 by 2 gives
// -3 and -1. Divisors come from exactly(), whose top word is nonzero, so none is zero.
TEST(MpAgainstGmp, TruncatedDivision) {
  Operands gen(4);
  for (int i = 0; i < 1000; ++i) {
    MpValue a = gen.any(148);
    // Divisors of every size, and now and then a dividend built as q d + r
    // with a remainder just below d, where quotient estimates overshoot.
    MpValue d = gen.exactly(1 + gen.below(i % 3 == 0 ? 4 : 74));
    // The dividend becomes |d| q + (|d| - k) with k from 1 to 3. For |d| = 10, q = 7 and k = 1
    // that is 79, with quotient 7 up to sign and remainder 9, one short of the next quotient. If
    // |d| - k is not positive, the product stays an exact multiple.
    if (i % 4 == 0) {
      const MpValue q = gen.exactly(1 + gen.below(40), false);
      Z built;
      mpz_abs(built, Z(d));
      mpz_mul(built, built, Z(q));
      Z dm1;
      mpz_abs(dm1, Z(d));
      mpz_sub_ui(dm1, dm1, 1 + gen.next() % 3);
      if (dm1.sign() > 0) mpz_add(built, built, dm1);
      a = MpValue(built.hex());
    }
    Z q_want, r_want;
    mpz_tdiv_qr(q_want, r_want, Z(a), Z(d));
    MpValue q, r;
    ASSERT_EQ(MP_DivMod(q, r, a, d), 1) << show(a, d);
    expect_value(q, q_want, "quotient " + show(a, d));
    expect_value(r, r_want, "remainder " + show(a, d));

    // Into the operands themselves, and with either output left out.
    MpValue qa = a, rd = d;
    // Both outputs replace an input here, so the quotient must not land in a, nor the remainder in
    // d, while the division still reads them.
    ASSERT_EQ(MP_DivMod(qa, rd, qa, rd), 1);
    expect_value(qa, q_want, "quotient into a " + show(a, d));
    expect_value(rd, r_want, "remainder into d " + show(a, d));
    MpValue only_r;
    ASSERT_EQ(MP_DivMod(nullptr, only_r, a, d), 1);
    expect_value(only_r, r_want, "remainder alone " + show(a, d));
    MpValue only_q;
    ASSERT_EQ(MP_DivMod(only_q, nullptr, a, d), 1);
    expect_value(only_q, q_want, "quotient alone " + show(a, d));
  }
}

// Both results are checked in all three destination layouts of check_binary, with zero operands
// and operands of either sign among them.
TEST(MpAgainstGmp, GcdAndLcm) {
  Operands gen(5);
  for (int i = 0; i < 250; ++i) {
    MpValue a = gen.any(40);
    MpValue b = gen.any(40);
    // Unrelated random operands mostly have a tiny gcd. Multiplying both by f and shifting them by
    // separate counts of 0 to 69 gives a long common factor and unequal powers of two, with shifts
    // that cross word boundaries.
    if (i % 3 == 0) {  // a large common factor, powers of two included
      const MpValue f = gen.exactly(1 + gen.below(20), false);
      MpValue fa, fb;
      MP_Mul(fa, a, f);
      MP_Mul(fb, b, f);
      MP_ShiftLeft(a, fa, gen.below(70));
      MP_ShiftLeft(b, fb, gen.below(70));
    }
    check_binary(MP_Gcd, mpz_gcd, a, b, "gcd");
    check_binary(
        MP_Lcm,
        [](mpz_ptr r, mpz_srcptr x, mpz_srcptr y) {
          // GMP's lcm is never negative, while MP_Lcm is expected to carry the sign of the
          // product: -4 and 6 give -12. The signs are read after r is written, which works because
          // check_binary passes r as a separate integer.
          mpz_lcm(r, x, y);
          if (mpz_sgn(x) * mpz_sgn(y) < 0) mpz_neg(r, r);
        },
        a, b, "lcm");
  }
}

// The functions follow two conventions. Remainders of products and sums are truncated and may be
// negative, whereas the difference and the inverse take operands in 0..m-1 and give results in
// that range.
TEST(MpAgainstGmp, ModularProductsSumsAndInverses) {
  Operands gen(6);
  for (int i = 0; i < 400; ++i) {
    const MpValue m = gen.exactly(1 + gen.below(74), false);
    const MpValue a = gen.any(74);
    const MpValue b = gen.any(74);
    const std::string what = show(a, b) + " m=" + m.hex();
    // The remainder keeps the sign of x, so -7 modulo 5 is -2 and not 3.
    auto truncated = [&](mpz_ptr r, mpz_srcptr x) { mpz_tdiv_r(r, x, Z(m)); };

    MpValue r;
    ASSERT_EQ(MP_Mod(r, a, m), 1);
    Z want;
    truncated(want, Z(a));
    expect_value(r, want, "mod " + what);

    // r still holds the previous result here and in the calls below, so each operation must
    // replace the old value and sign completely.
    ASSERT_EQ(MP_ModMul(r, a, b, m), 1);
    mpz_mul(want, Z(a), Z(b));
    truncated(want, want);
    expect_value(r, want, "mod mul " + what);

    MpValue s = a;
    ASSERT_EQ(MP_ModSqr(s, s, m), 1);
    mpz_mul(want, Z(a), Z(a));
    truncated(want, want);
    expect_value(s, want, "mod sqr " + what);

    ASSERT_EQ(MP_AddMod(r, a, b, m), 1);
    mpz_add(want, Z(a), Z(b));
    truncated(want, want);
    expect_value(r, want, "add mod " + what);

    // The modular difference takes reduced operands.
    MpValue ra, rb;
    Z za, zb;
    // mpz_mod gives the non-negative remainder, which puts both operands in 0..m-1. Every seventh
    // round then uses the same value twice, so a zero difference is covered.
    mpz_mod(za, Z(a), Z(m));
    mpz_mod(zb, Z(b), Z(m));
    ra = MpValue(za.hex());
    rb = MpValue(i % 7 == 0 ? za.hex() : zb.hex());
    ASSERT_EQ(MP_SubMod(r, ra, rb, m), 1);
    mpz_sub(want, Z(ra), Z(rb));
    // A negative difference wraps around the modulus: 2 - 5 modulo 7 is 4.
    mpz_mod(want, want, Z(m));
    expect_value(r, want, "sub mod " + what);

    // The preset 42 shows that a failed inversion does more than return 0: the destination must be
    // cleared to zero.
    MpValue inv = MpValue::raw(0, {42});
    const int found = MP_ModInverse(inv, ra, m);
    Z want_inv;
    if (mpz_invert(want_inv, Z(ra), Z(m)) != 0) {
      EXPECT_EQ(found, 1) << "inverse " + what;
      expect_value(inv, want_inv, "inverse " + what);
    } else {
      EXPECT_EQ(found, 0) << "no inverse " + what;
      EXPECT_EQ(inv.hex(), "0");
    }

    const uint32_t w = gen.word();
    // Zero is no valid divisor, so that draw is skipped. mpz_tdiv_ui returns the absolute value of
    // the remainder, so a = -7 and w = 5 must give 2.
    if (w != 0) {
      EXPECT_EQ(MP_ModWord(a, w), mpz_tdiv_ui(Z(a), w)) << a.hex() << " mod " << w;
    }
  }
}

// g^e mod m through MP_ModExp, its public and secret forms (the secret one
// also with a bound past the exponent's length), and through both limb
// widths of the kernel with the exponent taken either way.
void check_power(const MpValue& g, const MpValue& e, const MpValue& m) {
  const std::string what = "g=" + g.hex() + " e=" + e.hex() + " m=" + m.hex();
  Z want;
  // The result lies in 0..m-1 even for a negative g, and all the forms below are held to that one
  // value.
  mpz_powm(want, Z(g), Z(e), Z(m));
  MpValue r;
  ASSERT_EQ(MP_ModExp(r, g, e, m), 1) << what;
  expect_value(r, want, "power " + what);
  MpValue rg = g;
  ASSERT_EQ(MP_ModExpReduce(rg, rg, e, m), 1) << what;
  expect_value(rg, want, "power into g " + what);
  ASSERT_EQ(MP_ModExpPublic(r, g, e, m), 1) << what;
  expect_value(r, want, "public power " + what);
  ASSERT_EQ(MP_ModExpSecret(r, g, e, m, MP_BitLength(e) + 40), 1) << what;
  expect_value(r, want, "secret power " + what);

  // Montgomery arithmetic needs a modulus prime to the limb base, so even moduli stop at the
  // functions above; a zero exponent and m = 1 are also kept from the direct kernel calls.
  if (m.get()->words[0] % 2 == 0 || Z(e).sign() == 0 ||
      mpz_cmp_ui(static_cast<mpz_srcptr>(Z(m)), 1) == 0)
    return;
  Z base;
  // The kernel is given a base already reduced into 0..m-1. It may be shorter than m, so its own
  // word count goes along with it.
  mpz_mod(base, Z(g), Z(m));
  const MpValue b(base.hex());
  const int32_t k = MP_BitLength(e);
  std::vector<uint32_t> out(static_cast<std::size_t>(m.get()->used));
  auto run = [&](auto limb, mp::detail::Exponent kind) {
    // The fill pattern keeps a result word that the kernel fails to write from passing as zero or
    // as a leftover of the previous run.
    std::fill(out.begin(), out.end(), 0xA5A5A5A5u);
    // Only the type of the limb argument matters: it selects the kernel's width, and its value is
    // not used.
    mp::detail::mont_power<decltype(limb)>(out.data(), b.get()->words, b.get()->used,
                                           e.get()->words, e.get()->used, k, m.get()->words,
                                           m.get()->used, kind);
    MpValue v;
    // out has as many words as m, so a small power leaves high zero words. The value is copied
    // through MP_Copy because expect_value also asks for normal form.
    MP_Copy(v, MpValue::of_words(0, out));
    return v;
  };
  for (const auto kind : {mp::detail::Exponent::kPublic, mp::detail::Exponent::kSecret}) {
    const std::string how = kind == mp::detail::Exponent::kPublic ? "public " : "secret ";
    expect_value(run(uint32_t{}, kind), want, how + "32-bit kernel " + what);
#if defined(TK_MP_HAVE_U128)
    expect_value(run(uint64_t{}, kind), want, how + "64-bit kernel " + what);
#endif
  }
}

// On every path of the processor: the kernel's products go by rows with
// the ADX row step from eight 64-bit limbs (16 words) where the processor
// has it.
TEST(MpAgainstGmp, ModularPowersOddAndEvenModuli) {
  // The generator is created inside the callback, so each processor path starts from the same seed
  // and draws the same operands.
  tk_test::on_every_cpu_path([] {
    Operands gen(7);
    for (int i = 0; i < 120; ++i) {
      // Mostly small moduli (fast under the sanitizers), some of full size.
      const int32_t words = i % 10 == 0 ? 60 + gen.below(15) : 1 + gen.below(20);
      MpValue m = gen.exactly(words, false);
      m.get()->words[0] = i % 3 == 0 ? (m.get()->words[0] & ~1u) : (m.get()->words[0] | 1u);
      // Clearing the low bit turns a one-word modulus of 1 into 0, which cannot serve as a
      // modulus.
      if (m.hex() == "0") continue;
      // Exponents from one bit to past the largest window threshold.
      static constexpr int32_t kBits[] = {1, 2, 16, 17, 18, 100, 127, 128, 255, 256, 700};
      const int32_t bits = kBits[gen.below(std::size(kBits))];
      const MpValue e = gen.with_bits(bits);
      MpValue g = gen.any(words + (i % 4 == 0 ? 3 : 0));  // sometimes above m
      check_power(g, e, m);
    }
  });
}

// g1^e1 g2^e2 mod m through MP_ModExpPublicJoint and, for odd m, both
// limb widths of the kernel's joint power: exponents of unequal lengths
// (zero among them) on both sides of each window threshold, bases that are
// negative or above m, odd and even moduli.
TEST(MpAgainstGmp, JointPublicPowers) {
  tk_test::on_every_cpu_path([] {
    Operands gen(11);
    static constexpr int32_t kBits[] = {0, 1, 2, 31, 32, 95, 96, 160, 256, 700};
    for (int i = 0; i < 100; ++i) {
      const int32_t words = i % 10 == 0 ? 60 + gen.below(15) : 1 + gen.below(20);
      MpValue m = gen.exactly(words, false);
      m.get()->words[0] = i % 3 == 0 ? (m.get()->words[0] & ~1u) : (m.get()->words[0] | 1u);
      if (m.hex() == "0") continue;
      auto exponent = [&] {
        const int32_t bits = kBits[gen.below(std::size(kBits))];
        // Zero needs its own case: with_bits sets the top bit of its last word, and for 0 bits
        // there is no such word.
        return bits == 0 ? MpValue("0") : gen.with_bits(bits);
      };
      const MpValue e1 = exponent();
      const MpValue e2 = exponent();
      const MpValue g1 = gen.any(words + (i % 4 == 0 ? 3 : 0));
      const MpValue g2 = gen.any(words);
      const std::string what = "g1=" + g1.hex() + " e1=" + e1.hex() + " g2=" + g2.hex() +
                               " e2=" + e2.hex() + " m=" + m.hex();
      Z want, second;
      mpz_powm(want, Z(g1), Z(e1), Z(m));
      mpz_powm(second, Z(g2), Z(e2), Z(m));
      mpz_mul(want, want, second);
      // The product of two reduced powers can reach (m-1)^2, so it needs one more reduction.
      mpz_mod(want, want, Z(m));
      MpValue r;
      ASSERT_EQ(MP_ModExpPublicJoint(r, g1, e1, g2, e2, m), 1) << what;
      expect_value(r, want, "joint power " + what);

      // Unlike check_power, this lets zero exponents through to the kernel, where that base must
      // contribute a factor of 1.
      if (m.get()->words[0] % 2 == 0 || mpz_cmp_ui(static_cast<mpz_srcptr>(Z(m)), 1) == 0) continue;
      Z r1, r2;
      mpz_mod(r1, Z(g1), Z(m));
      mpz_mod(r2, Z(g2), Z(m));
      MpValue b1(r1.hex()), b2(r2.hex());
      const int32_t n = m.get()->used;
      std::vector<uint32_t> w1(static_cast<std::size_t>(n)), w2(w1), out(w1);
      // mont_joint_power takes no base lengths, so each reduced base is laid out over the full n
      // words; the vectors start as zeros, which pads the shorter ones.
      std::copy_n(b1.get()->words, b1.get()->used, w1.begin());
      std::copy_n(b2.get()->words, b2.get()->used, w2.begin());
      auto run = [&](auto limb) {
        std::fill(out.begin(), out.end(), 0xA5A5A5A5u);
        mp::detail::mont_joint_power<decltype(limb)>(
            out.data(), w1.data(), e1.get()->words, e1.get()->used, MP_BitLength(e1), w2.data(),
            e2.get()->words, e2.get()->used, MP_BitLength(e2), m.get()->words, n);
        MpValue v;
        MP_Copy(v, MpValue::of_words(0, out));
        return v;
      };
      expect_value(run(uint32_t{}), want, "32-bit kernel " + what);
#if defined(TK_MP_HAVE_U128)
      expect_value(run(uint64_t{}), want, "64-bit kernel " + what);
#endif
    }
    const MpValue m("F1"), g("2"), e("3"), minus("-3");
    MpValue r;
    // A negative exponent must be refused in either position, so each one is tried beside a valid
    // partner.
    EXPECT_EQ(MP_ModExpPublicJoint(r, g, minus, g, e, m), 0);
    EXPECT_EQ(MP_ModExpPublicJoint(r, g, e, g, minus, m), 0);
  });
}

// The Montgomery product and square of the 64-bit kernel, a b R^-1 mod m,
// on every path: operands full of all-ones and zero words drive every carry
// of the row steps to its limit, over sizes on both sides of the rows'
// threshold and with every remainder of the four-limb stride.
TEST(MpAgainstGmp, MontgomeryKernelProducts) {
#if defined(TK_MP_HAVE_U128)
  using Kernel = mp::detail::Montgomery<uint64_t>;
  tk_test::on_every_cpu_path([] {
    Operands gen(9);
    for (int i = 0; i < 150; ++i) {
      const int32_t words = 1 + gen.below(90);
      MpValue m = gen.exactly(words, false);
      // An odd modulus is prime to R, a power of two, so the inverse of R that the reference needs
      // exists.
      m.get()->words[0] |= 1u;
      Kernel ar(m.get()->words, words);
      Z r_inv, big_r, za, zb;
      // R follows the limb count, not the word count: three 32-bit words take two 64-bit limbs, so
      // R is 2^128 and not 2^96.
      mpz_setbit(big_r, static_cast<mp_bitcnt_t>(64 * ar.limbs()));
      ASSERT_NE(mpz_invert(r_inv, big_r, Z(m)), 0);
      mpz_mod(za, Z(gen.exactly(words, false)), Z(m));
      mpz_mod(zb, Z(gen.exactly(words, false)), Z(m));
      const MpValue a(za.hex()), b(zb.hex());
      std::vector<uint64_t> la(ar.limbs()), lb(ar.limbs()), lr(ar.limbs());
      ar.to_limbs(la.data(), a.get()->words, a.get()->used);
      ar.to_limbs(lb.data(), b.get()->words, b.get()->used);
      std::vector<uint32_t> out(static_cast<std::size_t>(words));
      auto value = [&] {
        ar.from_limbs(out.data(), words, lr.data());
        MpValue v;
        MP_Copy(v, MpValue::of_words(0, out));
        return v;
      };
      Z want;
      ar.mul(lr.data(), la.data(), lb.data());
      mpz_mul(want, za, zb);
      // In small numbers, with m = 5 and R = 8, the inverse of R is 2, so a = 3 and b = 4 give 12
      // * 2 = 24, which is 4 modulo 5.
      mpz_mul(want, want, r_inv);
      mpz_mod(want, want, Z(m));
      expect_value(value(), want, "product " + show(a, b) + " m=" + m.hex());
      ar.sqr(lr.data(), la.data());
      mpz_mul(want, za, za);
      mpz_mul(want, want, r_inv);
      mpz_mod(want, want, Z(m));
      expect_value(value(), want, "square a=" + a.hex() + " m=" + m.hex());
    }
  });
#else
  GTEST_SKIP() << "no 64-bit kernel in this build";
#endif
}

// The fields made by MP_MontSetup are checked first, then the product and the reduction that use
// them.
TEST(MpAgainstGmp, MontgomeryContext) {
  Operands gen(8);
  for (int i = 0; i < 300; ++i) {
    MpValue m = gen.exactly(1 + gen.below(74), false);
    m.get()->words[0] |= 1u;
    MP_MONT_CTX ctx;
    ASSERT_EQ(MP_MontSetup(&ctx, m), 1);
    const int32_t n = m.get()->used;
    EXPECT_EQ(ctx.bits, 32 * n);
    // mprime is the negated inverse of m modulo 2^32, so its product with the lowest word of m is
    // -1, all ones: a lowest word of 3 goes with 0x55555555.
    EXPECT_EQ(static_cast<uint32_t>(m.get()->words[0] * ctx.mprime), 0xFFFFFFFFu);

    Z r_inv, big_r;
    mpz_setbit(big_r, static_cast<mp_bitcnt_t>(32 * n));
    ASSERT_NE(mpz_invert(r_inv, big_r, Z(m)), 0);
    Z rr;
    // R^2 mod m is the factor that brings a value into Montgomery form: the Montgomery product of
    // a and R^2 is a R mod m.
    mpz_mul(rr, big_r, big_r);
    mpz_mod(rr, rr, Z(m));
    expect_value(MpValue(Z(&ctx.RR).hex()), rr, "R^2 mod m");

    Z za, zb;
    mpz_mod(za, Z(gen.any(74, false)), Z(m));
    mpz_mod(zb, Z(gen.any(74, false)), Z(m));
    const MpValue a(za.hex()), b(zb.hex());
    MpValue r;
    ASSERT_EQ(MP_MontMul(r, a, b, &ctx), 1);
    Z want;
    mpz_mul(want, za, zb);
    mpz_mul(want, want, r_inv);
    mpz_mod(want, want, Z(m));
    expect_value(r, want, "montgomery product " + show(a, b) + " m=" + m.hex());

    // Any t below R^2 reduces, not only t < m R.
    const MpValue t = gen.any(2 * n);
    ASSERT_EQ(MP_MontReduce(r, t, &ctx), 1);
    Z tt;
    mpz_abs(tt, Z(t));
    mpz_mul(want, tt, r_inv);
    mpz_mod(want, want, Z(m));
    // The reduction works on |t| and then restores the sign, so a negative t gives a result in
    // -(m-1)..0.
    if (Z(t).sign() < 0) mpz_neg(want, want);
    expect_value(r, want, "montgomery reduction " + t.hex() + " m=" + m.hex());
  }
}

TEST(MpAgainstGmp, OctetsBitsAndTruncation) {
  Operands gen(9);
  for (int i = 0; i < 500; ++i) {
    const MpValue a = gen.any();
    Z mag;
    mpz_abs(mag, Z(a));
    // mpz_sizeinbase reports 1 for zero, while MP_BitLength must report 0.
    const int32_t bits = mag.sign() == 0 ? 0 : static_cast<int32_t>(mpz_sizeinbase(mag, 2));
    EXPECT_EQ(MP_BitLength(a), bits) << a.hex();

    std::vector<uint8_t> ours(4 * 80), theirs(4 * 80);
    const int32_t n = MP_ToOctets(ours.data(), a);
    std::size_t count = 0;
    // Most significant octet first and no leading zeros, as MP_ToOctets must write it. The sign is
    // not exported, and zero gives no octets at all.
    mpz_export(theirs.data(), &count, 1, 1, 1, 0, mag);
    ASSERT_EQ(static_cast<std::size_t>(n), count) << a.hex();
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + n, theirs.begin())) << a.hex();
    // With leading zero octets in front, read back.
    std::vector<uint8_t> padded(static_cast<std::size_t>(gen.below(5)), 0);
    padded.insert(padded.end(), ours.begin(), ours.begin() + n);
    MpValue back;
    // For a zero value without padding the length is 0, and reading it back must give zero.
    ASSERT_EQ(MP_FromOctets(back, padded.data(), static_cast<int32_t>(padded.size())), 1);
    expect_value(back, mag, "octets " + a.hex());

    // The index runs from -5 to bits + 34, so positions below zero and above the top bit are
    // probed as well; both must read as 0.
    const int32_t bit = gen.below(bits + 40) - 5;
    EXPECT_EQ(MP_TestBit(a, bit), bit >= 0 ? mpz_tstbit(mag, static_cast<mp_bitcnt_t>(bit)) : 0)
        << a.hex() << " bit " << bit;

    MpValue t = a;
    const int32_t keep = gen.below(bits + 40);
    const int done = MP_TruncateBits(t, keep);
    const int32_t used = (bits + 31) / 32;
    // The call must report 1 only if the cut falls inside a word in use. A 40-bit value has two
    // words: keep = 63 returns 1 with the value unchanged, keep = 64 returns 0.
    EXPECT_EQ(done, keep / 32 < used ? 1 : 0) << a.hex() << " keep " << keep;
    if (done == 1) {
      Z want;
      // The low bits are kept together with the sign: -13 cut to 3 bits is -5.
      mpz_tdiv_r_2exp(want, Z(a), static_cast<mp_bitcnt_t>(keep));
      expect_value(t, want, "truncate " + a.hex() + " to " + std::to_string(keep));
    } else {
      EXPECT_EQ(t.hex(), a.hex());
    }
  }
}

// The products that reduce their operands first give the remainder of the
// whole product, also for operands far longer than the modulus, and for
// both operands in one record; the ordered gcd does not care for the order.
TEST(MpAgainstGmp, ModularProductsOfReducedOperandsAndOrderedGcd) {
  Operands gen(11);
  for (int i = 0; i < 300; ++i) {
    const MpValue m = gen.exactly(1 + gen.below(74), false);
    const MpValue a = gen.any(140);
    const MpValue b = gen.any(i % 2 == 0 ? 140 : 74);
    const std::string what = show(a, b) + " m=" + m.hex();
    Z want;
    mpz_mul(want, Z(a), Z(b));
    mpz_tdiv_r(want, want, Z(m));
    // This binds the modulus so that a four-argument operation fits check_binary, which also has
    // the result written over each operand in turn.
    const auto with_m = [&](auto op) {
      return [&m, op](MP_INT* r, const MP_INT* x, const MP_INT* y) { return op(r, x, y, m); };
    };
    const GmpBinary product_mod = [&m](mpz_ptr r, mpz_srcptr x, mpz_srcptr y) {
      mpz_mul(r, x, y);
      mpz_tdiv_r(r, r, Z(m));
    };
    check_binary(with_m(MP_ModMulReduceA), product_mod, a, b, "mul reduce a");
    check_binary(with_m(MP_ModMulReduceB), product_mod, a, b, "mul reduce b");
    check_binary(with_m(MP_ModMulReduceBoth), product_mod, a, b, "mul reduce both");

    mpz_mul(want, Z(a), Z(a));
    mpz_tdiv_r(want, want, Z(m));
    MpValue s = a;
    // Destination and both factors are one record, so reducing one factor in place would change
    // the other.
    ASSERT_EQ(MP_ModMulReduceBoth(s, s, s, m), 1) << what;
    expect_value(s, want, "mul reduce both, one record " + what);
    ASSERT_EQ(MP_ModSqrReduce(s, a, m), 1) << what;
    expect_value(s, want, "sqr reduce " + what);

    MpValue g;
    Z want_gcd;
    mpz_gcd(want_gcd, Z(a), Z(b));
    ASSERT_EQ(MP_GcdOrdered(g, a, b), 1);
    expect_value(g, want_gcd, "gcd ordered " + what);
    ASSERT_EQ(MP_GcdOrdered(g, b, a), 1);
    expect_value(g, want_gcd, "gcd ordered, swapped " + what);
  }
  MpValue r("5");
  // A zero modulus must be refused with 0 and leave the destination alone, so r still holds 5
  // after both calls.
  EXPECT_EQ(MP_ModMulReduceA(r, MpValue("3"), MpValue("4"), MpValue("0")), 0);
  EXPECT_EQ(MP_ModSqrReduce(r, MpValue("3"), MpValue("0")), 0);
  EXPECT_EQ(r.hex(), "5");
}

}  // namespace
