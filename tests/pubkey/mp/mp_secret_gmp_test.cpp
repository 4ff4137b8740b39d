// The constant-time layer against GMP: inverses and gcds by divsteps at
// both limb widths, residues modulo odd moduli (public and secret), the
// masked reduction of either parity, the gcd, lcm and inverses of RSA key
// generation, and secrets read and written at a fixed width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gmp_support.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/mp/safegcd_internal.h"
#include "support/cpu_paths.h"

namespace {

using tk_test::expect_value;
using tk_test::MpValue;
using tk_test::Operands;
using tk_test::Z;
using Words = std::vector<uint32_t>;

// v's words at a width of n (high zero words added).
Words at_width(const MpValue& v, std::size_t n) {
  Words w = v.words();
  w.resize(n, 0);
  return w;
}

MpValue value_of(const Words& w) {
  MpValue v;
  MP_Copy(v, MpValue::of_words(0, w));
  return v;
}

// An odd modulus of `words` words, its top word full or nearly empty.
MpValue odd_modulus(Operands& gen, int32_t words) {
  MpValue m = gen.exactly(words, false);
  Words w = m.words();
  w[0] |= 1;
  if (gen.below(3) == 0) w.back() = 1 + static_cast<uint32_t>(gen.below(7));
  if (words == 1 && w[0] == 1) w[0] = 3;
  return MpValue::of_words(0, w);
}

// Values to invert or reduce modulo m, at m's width: the edges of the range
// and random ones, some of them sharing a factor with m.
std::vector<MpValue> operands_for(Operands& gen, const MpValue& m) {
  const std::size_t n = m.words().size();
  Z mz(m);
  std::vector<MpValue> out = {MpValue("0"), MpValue("1"), MpValue("2")};
  Z t;
  mpz_sub_ui(t, mz, 1);
  out.emplace_back(t.hex());
  mpz_sub_ui(t, mz, 2);
  out.emplace_back(t.hex());
  Words power(n, 0);
  power[static_cast<std::size_t>(gen.below(static_cast<int32_t>(n)))] = 1u << gen.below(32);
  out.push_back(value_of(power));
  for (int i = 0; i < 4; ++i) {
    Z r;
    mpz_mod(r, Z(gen.exactly(static_cast<int32_t>(n), false)), mz);
    out.emplace_back(r.hex());
  }
  out.push_back(gen.exactly(static_cast<int32_t>(n), false));  // at m's width, maybe above m
  // A multiple of a factor of m, where m has a small one.
  for (const unsigned long f : {3ul, 5ul, 7ul}) {
    if (mpz_divisible_ui_p(mz, f) != 0) {
      mpz_mul_ui(t, Z(gen.with_bits(static_cast<int32_t>(8 * n))), f);
      mpz_mod(t, t, mz);
      out.emplace_back(t.hex());
    }
  }
  return out;
}

template <class Limbs>
void check_divsteps(Operands& gen, int32_t words, const char* width) {
  const MpValue m = odd_modulus(gen, words);
  const Words mw = m.words();
  const mp::detail::SafeGcd<Limbs> divsteps(mw.data(), words, 32 * words);
  for (const MpValue& a : operands_for(gen, m)) {
    const std::string what = std::string(width) + " a=" + a.hex() + " m=" + m.hex();
    const Words aw = at_width(a, mw.size());
    Words r(mw.size(), 0xA5A5A5A5u);
    const auto found = divsteps.invert(r.data(), aw.data());
    Z want;
    const bool exists = mpz_invert(want, Z(a), Z(m)) != 0;
    EXPECT_EQ(found != 0, exists) << what;
    if (exists) {
      expect_value(value_of(r), want, "inverse " + what);
    } else {
      EXPECT_EQ(value_of(r).hex(), "0") << what;
    }
    divsteps.gcd(r.data(), aw.data());
    mpz_gcd(want, Z(a), Z(m));
    expect_value(value_of(r), want, "gcd " + what);
  }
}

TEST(SecretArithmetic, DivstepsInvertAndFindGcdsAtBothLimbWidths) {
  Operands gen(21);
  for (const int32_t words : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 32, 33, 64, 75, 150}) {
    for (int i = 0; i < (words > 64 ? 2 : 6); ++i) {
      check_divsteps<mp::detail::Signed30>(gen, words, "30-bit limbs");
#if defined(TK_MP_HAVE_U128)
      check_divsteps<mp::detail::Signed62>(gen, words, "62-bit limbs");
#endif
    }
  }
}

// Every operation of OddModulus on residues loaded from values of several
// widths, against GMP, for a public and a secret modulus.
void check_residues(Operands& gen, const MpValue& m, mp::detail::OddModulus::Modulus kind) {
  using Value = mp::detail::OddModulus::Value;
  mp::detail::OddModulus zm(m, kind);
  ASSERT_TRUE(zm.ok());
  const int32_t n = zm.words();
  const std::string what =
      std::string(kind == mp::detail::OddModulus::Modulus::kSecret ? "secret" : "public") +
      " m=" + m.hex();
  Z mz(m);
  const MpValue a = gen.exactly(1 + gen.below(2 * n + 3), false);
  const MpValue b = operands_for(gen, m)[static_cast<std::size_t>(gen.below(6))];
  const int32_t width = std::max<int32_t>(a.get()->used, n) + gen.below(3);
  Value av, bv, r;
  ASSERT_TRUE(zm.load(av, a, width)) << what;
  ASSERT_TRUE(zm.load(bv, b, n)) << what;
  Z za, zb, want;
  mpz_mod(za, Z(a), mz);
  mpz_mod(zb, Z(b), mz);
  MpValue out;
  ASSERT_TRUE(zm.store(out, av));
  expect_value(out, za, "load a=" + a.hex() + " " + what);

  zm.add(r, av, bv);
  zm.store(out, r);
  mpz_add(want, za, zb);
  mpz_mod(want, want, mz);
  expect_value(out, want, "add " + what);
  zm.sub(r, av, bv);
  zm.store(out, r);
  mpz_sub(want, za, zb);
  mpz_mod(want, want, mz);
  expect_value(out, want, "sub " + what);
  zm.mul(r, av, bv);
  zm.store(out, r);
  mpz_mul(want, za, zb);
  mpz_mod(want, want, mz);
  expect_value(out, want, "mul " + what);

  const auto found = zm.invert(r, bv);
  const bool exists = mpz_invert(want, zb, mz) != 0;
  EXPECT_EQ(found != 0, exists) << "invert b=" << b.hex() << " " << what;
  if (exists) {
    zm.store(out, r);
    expect_value(out, want, "invert " + what);
  }

  const MpValue e = gen.with_bits(1 + gen.below(200));
  const Words ew = e.words();
  for (const auto power : {mp::detail::Exponent::kPublic, mp::detail::Exponent::kSecret}) {
    zm.power(r, av, ew.data(), static_cast<int32_t>(ew.size()), MP_BitLength(e), power);
    zm.store(out, r);
    mpz_powm(want, za, Z(e), mz);
    expect_value(out, want, "power e=" + e.hex() + " " + what);
  }

  EXPECT_NE(zm.equal(av, av), 0u);
  EXPECT_EQ(zm.equal(av, bv) != 0,
            mpz_cmp(static_cast<mpz_srcptr>(za), static_cast<mpz_srcptr>(zb)) == 0);
  EXPECT_EQ(zm.is_zero(bv) != 0, zb.sign() == 0);
  // A value with a nonzero word beyond the width is refused.
  EXPECT_FALSE(zm.load(r, a, a.get()->used - 1)) << what;
}

TEST(SecretArithmetic, ResiduesModuloPublicAndSecretOddModuli) {
  tk_test::on_every_cpu_path([] {
    Operands gen(22);
    for (int i = 0; i < 120; ++i) {
      // Mostly small moduli (fast under the sanitizers), some of RSA sizes.
      const int32_t words = i % 10 == 0 ? 32 + gen.below(40) : 1 + gen.below(18);
      const MpValue m = odd_modulus(gen, words);
      check_residues(gen, m, mp::detail::OddModulus::Modulus::kPublic);
      check_residues(gen, m, mp::detail::OddModulus::Modulus::kSecret);
    }
  });
  for (const char* m : {"0", "1", "2", "10"}) {
    const mp::detail::OddModulus zm{MpValue(m)};
    EXPECT_FALSE(zm.ok()) << m;
  }
}

TEST(SecretArithmetic, MaskedReductionOfEitherParity) {
  Operands gen(23);
  for (int i = 0; i < 300; ++i) {
    const MpValue m = gen.exactly(1 + gen.below(20), false);
    const int32_t an = 1 + gen.below(40);
    const MpValue a = gen.exactly(an, false);
    const Words mw = m.words();
    const Words aw = a.words();
    Words r(mw.size());
    mp::detail::reduce_secret(r.data(), aw.data(), an, mw.data(), static_cast<int32_t>(mw.size()));
    Z want;
    mpz_mod(want, Z(a), Z(m));
    expect_value(value_of(r), want, "a=" + a.hex() + " m=" + m.hex());
  }
}

// p - 1 and q - 1 with a common factor beyond 2 now and then, as the lcm
// must divide it out.
TEST(SecretArithmetic, GcdLcmAndInversesOfRsaKeyGeneration) {
  Operands gen(24);
  for (int i = 0; i < 200; ++i) {
    const int32_t words = 1 + gen.below(i % 8 == 0 ? 64 : 16);
    Z common, a, b;
    mpz_set_ui(common, static_cast<unsigned long>(1) << gen.below(6));
    if (i % 3 == 0) mpz_mul(common, common, Z(gen.with_bits(1 + gen.below(16 * words))));
    const auto factor = [&](Z& x) {
      do {
        mpz_mul(x, common, Z(gen.with_bits(1 + gen.below(32 * words - 16))));
      } while (mpz_sizeinbase(x, 2) > static_cast<std::size_t>(32 * words) ||
               mpz_cmp_ui(static_cast<mpz_srcptr>(x), 1) <= 0);
    };
    factor(a);
    factor(b);
    const MpValue av(a.hex()), bv(b.hex());
    const Words aw = at_width(av, static_cast<std::size_t>(words));
    const Words bw = at_width(bv, static_cast<std::size_t>(words));
    Words lcm(2 * static_cast<std::size_t>(words));
    mp::detail::lcm_secret(lcm.data(), aw.data(), bw.data(), words);
    Z want;
    mpz_lcm(want, a, b);
    expect_value(value_of(lcm), want, "lcm a=" + av.hex() + " b=" + bv.hex());

    for (const uint32_t e : {3u, 17u, 65537u, static_cast<uint32_t>(gen.next()) | 1u}) {
      if (e < 3) continue;
      Words r(static_cast<std::size_t>(words));
      const uint32_t found = mp::detail::invert_public_word(r.data(), e, aw.data(), words);
      Z ez;
      mpz_set_ui(ez, e);
      const bool exists = mpz_invert(want, ez, a) != 0;
      EXPECT_EQ(found != 0, exists) << "e=" << e << " m=" << av.hex();
      if (exists) expect_value(value_of(r), want, "e^-1 mod " + av.hex());
    }
  }
}

TEST(SecretArithmetic, SecretsAtAFixedWidth) {
  struct Case {
    MpValue value;
    int32_t width;
    bool fits;
    Words words;
  };
  const Case cases[] = {
      {MpValue::raw(0, {}), 3, true, {0, 0, 0}},
      {MpValue::raw(0, {0}), 2, true, {0, 0}},
      {MpValue::raw(0, {5, 7}), 4, true, {5, 7, 0, 0}},
      {MpValue::raw(0, {5, 7, 0, 0, 0}), 2, true, {5, 7}},  // high zero words beyond the width
      {MpValue::raw(0, {5, 7, 1}), 2, false, {}},
      {MpValue::raw(1, {9}), 1, true, {9}},  // the magnitude
  };
  for (const Case& c : cases) {
    Words out(static_cast<std::size_t>(c.width), 0xA5A5A5A5u);
    ASSERT_EQ(mp::detail::read_secret(out.data(), c.width, c.value), c.fits) << c.value.hex();
    if (c.fits) {
      EXPECT_EQ(out, c.words) << c.value.hex();
    }
  }
  for (const Words& w : {Words{0, 0, 0}, Words{1, 0, 0}, Words{0, 0, 4}, Words{3, 0, 4, 0}}) {
    MpValue r = MpValue::raw(1, {8, 8, 8, 8, 8});
    ASSERT_EQ(mp::detail::store_secret(r, w.data(), static_cast<int32_t>(w.size())), 1);
    EXPECT_TRUE(tk_test::is_normal(r)) << r.hex();
    EXPECT_EQ(r.hex(), value_of(w).hex());
  }
  MpValue small(2);
  const Words three = {1, 2, 3};
  EXPECT_EQ(mp::detail::store_secret(small, three.data(), 3), 0);
}

// A secret exponent may come untrimmed (high zero words, as a nonce drawn
// at the width of its bound does) or beyond the bound it is given.
TEST(SecretArithmetic, SecretExponentsOfAnyWidth) {
  Operands gen(25);
  for (int i = 0; i < 60; ++i) {
    MpValue m = gen.exactly(1 + gen.below(20), false);
    const MpValue g = gen.any(m.get()->used, false);
    const MpValue e = gen.exactly(1 + gen.below(8), false);
    Words padded = e.words();
    padded.resize(padded.size() + 1 + static_cast<std::size_t>(gen.below(3)), 0);
    const MpValue untrimmed = MpValue::of_words(0, padded);
    Z want;
    mpz_powm(want, Z(g), Z(e), Z(m));
    for (const int32_t bound : {1, MP_BitLength(e), 32 * static_cast<int32_t>(padded.size()) + 7}) {
      MpValue r;
      ASSERT_EQ(MP_ModExpSecret(r, g, untrimmed, m, bound), 1);
      expect_value(r, want, "bound " + std::to_string(bound) + " e=" + e.hex() + " m=" + m.hex());
    }
  }
}

}  // namespace
