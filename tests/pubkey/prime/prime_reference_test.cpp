// Primality verdicts against GMP, and the FIPS 186-2 generator against a
// model built from Crypto++'s SHA-1 compression and GMP's arithmetic.
// GMP's header still names its own integer type MP_INT, for sources of its
// first version; keep that name out of the way of ours.
#define MP_INT gmp_legacy_MP_INT
#include <gmp.h>
#undef MP_INT

#include <crypto++/sha.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "plat/bytes.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"
#include "support/seed_injection.h"
#include "support/seeded_random.h"

namespace {

using tk_test::Bytes;
using tk_test::MpValue;

class Z {
 public:
  Z() { mpz_init(z_); }
  explicit Z(const std::string& hex) { mpz_init_set_str(z_, hex.c_str(), 16); }
  explicit Z(const Bytes& octets) : Z() {
    mpz_import(z_, octets.size(), 1, 1, 1, 0, octets.data());
  }
  Z(const Z&) = delete;
  Z& operator=(const Z&) = delete;
  ~Z() { mpz_clear(z_); }
  operator mpz_ptr() { return z_; }
  operator mpz_srcptr() const { return z_; }
  std::string hex() const {
    std::string s(mpz_sizeinbase(z_, 16) + 2, '\0');
    mpz_get_str(s.data(), 16, z_);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
  }
  // Exactly n big-endian octets.
  Bytes octets(std::size_t n) const {
    Bytes out(n, 0);
    std::size_t count = 0;
    Bytes raw((mpz_sizeinbase(z_, 2) + 7) / 8 + 1);
    mpz_export(raw.data(), &count, 1, 1, 1, 0, z_);
    std::copy(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(count),
              out.end() - static_cast<std::ptrdiff_t>(count));
    return out;
  }

 private:
  mpz_t z_;
};

bool gmp_prime(const Z& n) { return mpz_probab_prime_p(n, 40) != 0; }

void expect_same_verdict(const Z& n) {
  SCOPED_TRACE(n.hex());
  EXPECT_EQ(MP_IsProbablePrime(MpValue(n.hex()), 20) == 1, gmp_prime(n));
  // The test of the options family.
  EXPECT_EQ(MP_IsPrimeRand(MpValue(n.hex()), nullptr) == 1, gmp_prime(n));
}

TEST(PrimeReference, VerdictsAgreeWithGmp) {
  const tk_test::ScopedSeedSource seed(201);
  tk_test::SeededRandom rng(11);
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 11);

  Z n, p, q, t;
  for (int i = 0; i < 60; ++i) {  // odd numbers of 2 to 300 bits, and the primes after them
    mpz_urandomb(n, state, rng.between(2, 300));
    mpz_setbit(n, 0);
    expect_same_verdict(n);
    mpz_nextprime(n, n);
    expect_same_verdict(n);
  }
  for (int i = 0; i < 40; ++i) {  // products of two primes
    mpz_urandomb(p, state, rng.between(8, 200));
    mpz_nextprime(p, p);
    mpz_urandomb(q, state, rng.between(8, 200));
    mpz_nextprime(q, q);
    mpz_mul(n, p, q);
    expect_same_verdict(n);
  }
  // p (2p - 1) with both prime, p = 3 mod 4: about a quarter of all bases
  // are strong liars, the most any composite has.
  for (unsigned long found = 0; found < 10; ++found) {
    mpz_urandomb(p, state, 40 + 16 * found);
    do {
      mpz_nextprime(p, p);
      mpz_mul_2exp(q, p, 1);
      mpz_sub_ui(q, q, 1);
    } while (mpz_fdiv_ui(p, 4) != 3 || !gmp_prime(q));
    mpz_mul(n, p, q);
    expect_same_verdict(n);
  }
  // Carmichael numbers (6t + 1)(12t + 1)(18t + 1) with all three factors prime.
  for (unsigned long found = 0; found < 10; ++found) {
    mpz_urandomb(t, state, 16 + 4 * found);
    for (;;) {
      mpz_add_ui(t, t, 1);
      mpz_mul_ui(p, t, 6);
      mpz_add_ui(p, p, 1);
      mpz_mul_ui(q, t, 12);
      mpz_add_ui(q, q, 1);
      mpz_mul_ui(n, t, 18);
      mpz_add_ui(n, n, 1);
      if (gmp_prime(p) && gmp_prime(q) && gmp_prime(n)) break;
    }
    mpz_mul(n, n, p);
    mpz_mul(n, n, q);
    expect_same_verdict(n);
  }
  for (unsigned long e = 2; e < 300; ++e) {  // Mersenne numbers, prime and not
    mpz_ui_pow_ui(n, 2, e);
    mpz_sub_ui(n, n, 1);
    expect_same_verdict(n);
  }
  gmp_randclear(state);
}

// A strong probable-prime test of odd n > 3 to base a, in GMP: n - 1 =
// 2^s d with d odd; a^d = 1, or a^(2^j d) = n - 1 for some j < s.
bool gmp_strong_liar(const Z& a, const Z& n) {
  Z d, x, nm1;
  mpz_sub_ui(nm1, n, 1);
  const mp_bitcnt_t s = mpz_scan1(nm1, 0);
  mpz_tdiv_q_2exp(d, nm1, s);
  mpz_powm(x, a, d, n);
  if (mpz_cmp_ui(static_cast<mpz_srcptr>(x), 1) == 0 || mpz_cmp(x, nm1) == 0) return true;
  for (mp_bitcnt_t j = 1; j < s; ++j) {
    mpz_powm_ui(x, x, 2, n);
    if (mpz_cmp(x, nm1) == 0) return true;
  }
  return false;
}

// Each round, base by base, against the strong test in GMP: on primes, on
// products of two primes, and on numbers with many liars (p (2p - 1), and
// n - 1 with many factors of 2), with bases from 2 to n - 2.
TEST(PrimeReference, RoundsAgreeWithTheStrongTestBaseByBase) {
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 12);
  Z n, p, q, a, top;
  for (int i = 0; i < 240; ++i) {
    const unsigned long bits = 8 + static_cast<unsigned long>(i % 7) * 40;
    switch (i % 4) {
      case 0:
        mpz_urandomb(n, state, bits);
        mpz_nextprime(n, n);
        break;
      case 1:
        mpz_urandomb(p, state, bits / 2 + 4);
        mpz_nextprime(p, p);
        mpz_urandomb(q, state, bits / 2 + 4);
        mpz_nextprime(q, q);
        mpz_mul(n, p, q);
        break;
      case 2:
        do {
          mpz_urandomb(p, state, bits / 2 + 4);
          mpz_nextprime(p, p);
          mpz_mul_2exp(q, p, 1);
          mpz_sub_ui(q, q, 1);
        } while (!gmp_prime(q));
        mpz_mul(n, p, q);
        break;
      default:  // n = 2^k t + 1
        mpz_urandomb(n, state, bits / 2 + 4);
        mpz_mul_2exp(n, n, bits / 2);
        mpz_add_ui(n, n, 1);
        break;
    }
    if (mpz_cmp_ui(static_cast<mpz_srcptr>(n), 5) < 0 || mpz_even_p(static_cast<mpz_srcptr>(n)))
      continue;
    mpz_sub_ui(top, n, 3);
    for (int j = 0; j < 8; ++j) {
      mpz_urandomm(a, state, top);
      mpz_add_ui(a, a, 2);  // 2 to n - 2
      SCOPED_TRACE("n=" + n.hex() + " a=" + a.hex());
      EXPECT_EQ(MP_MillerRabinWitness(MpValue(a.hex()), MpValue(n.hex())) == 0,
                gmp_strong_liar(a, n));
    }
  }
  gmp_randclear(state);
}

// The options family's test takes its bases from the toolkit's generator:
// the C library's stays where its caller left it.
TEST(PrimeReference, OptionsTestLeavesTheCLibraryGeneratorAlone) {
  std::srand(1234);               // NOLINT(cert-msc32-c)
  const int first = std::rand();  // NOLINT(cert-msc30-c)
  std::srand(1234);               // NOLINT(cert-msc32-c)
  EXPECT_EQ(MP_IsPrimeRand(MpValue("ffffffffffffffc5"), nullptr), 1);
  EXPECT_EQ(MP_IsPrimeRand(MpValue("fffffffffffffffd"), nullptr), 0);
  EXPECT_EQ(std::rand(), first);  // NOLINT(cert-msc30-c)
}

TEST(PrimeReference, GeneratedPrimesAreGmpPrimes) {
  MpValue r, q;
  ASSERT_EQ(MP_GeneratePrime(r, 512), 1);
  EXPECT_TRUE(gmp_prime(Z(r.hex())));
  ASSERT_EQ(MP_GenerateSafePrime(r, 160), 1);
  MP_ShiftRight1(q, r);
  EXPECT_TRUE(gmp_prime(Z(r.hex())) && gmp_prime(Z(q.hex())));
}

// G(XVAL) by Crypto++: the SHA-1 compression from its initial value over
// XVAL and 44 zero octets.
Bytes g_model(const Bytes& xval) {
  alignas(16) std::array<CryptoPP::word32, 5> state{};
  alignas(16) std::array<CryptoPP::word32, 16> block{};
  CryptoPP::SHA1::InitState(state.data());
  for (std::size_t i = 0; i < 5; ++i) block[i] = plat::load_be32(xval.data() + 4 * i);
  CryptoPP::SHA1::Transform(state.data(), block.data());
  Bytes out(20);
  for (std::size_t i = 0; i < 5; ++i) plat::store_be32(out.data() + 4 * i, state[i]);
  return out;
}

TEST(PrimeReference, Fips186ModelOfThePrivateValue) {
  // FIPS 186-2's example: XKEY and q of Appendix 5, where G(XKEY) is
  // printed as 2070b322 3dba372f de1c0ffc 7b2e3b49 8b260614.
  const Bytes xkey = tk_test::from_hex("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6");
  ASSERT_EQ(tk_test::to_hex(g_model(xkey)), "2070b3223dba372fde1c0ffc7b2e3b498b260614");
  const Bytes q = tk_test::from_hex("c773218c737ec8ee993b4f2ded30f48edace915f");

  tk_test::SeededRandom rng(12);
  for (int i = 0; i < 20; ++i) {
    const Bytes seeds = rng.bytes(40);
    const bool withSeeds = i % 2 == 0;
    const Bytes key = i == 0 ? xkey : rng.bytes(20);
    // w_j = G(XKEY + XSEED_j), XKEY = 1 + XKEY + w_j (mod 2^160); x = w mod (q - 1) + 1.
    Z k(key), w, wj, s, two160, qm1(q), x;
    mpz_ui_pow_ui(two160, 2, 160);
    mpz_sub_ui(qm1, qm1, 1);
    for (int j = 0; j < 2; ++j) {
      Z xval;
      mpz_set(xval, k);
      if (withSeeds) {
        Z seed(Bytes(seeds.begin() + 20 * j, seeds.begin() + 20 * (j + 1)));
        mpz_add(xval, xval, seed);
        mpz_mod(xval, xval, two160);
      }
      Z g(g_model(xval.octets(20)));
      mpz_mul_2exp(w, w, 160);
      mpz_add(w, w, g);
      mpz_add(k, k, g);
      mpz_add_ui(k, k, 1);
      mpz_mod(k, k, two160);
    }
    mpz_mod(x, w, qm1);
    mpz_add_ui(x, x, 1);

    Bytes out(20);
    uint8_t n = 0;
    ASSERT_EQ(FIPS186_GenerateXFromSeed(0, out.data(), &n, q.data(), 20, key.data(),
                                        withSeeds ? seeds.data() : nullptr),
              1);
    out.resize(n);
    EXPECT_EQ(tk_test::to_hex(out), tk_test::to_hex(x.octets((mpz_sizeinbase(x, 2) + 7) / 8)));
  }
}

TEST(PrimeReference, Fips186ModelOfTheGenerator) {
  Bytes out(50), xkey(20), xseeds(60), modulus(20);
  ASSERT_EQ(MP_RandomBytesFips186Seeds(out.data(), 50, xkey.data(), xseeds.data(), modulus.data()),
            1);
  Z q(modulus), k(xkey), two160;
  mpz_ui_pow_ui(two160, 2, 160);
  Bytes expected;
  for (int j = 0; j < 3; ++j) {
    Z xval, seed(Bytes(xseeds.begin() + 20 * j, xseeds.begin() + 20 * (j + 1)));
    mpz_add(xval, k, seed);
    mpz_mod(xval, xval, two160);
    Z x(g_model(xval.octets(20)));
    mpz_mod(x, x, q);
    const Bytes block = x.octets(20);
    expected.insert(expected.end(), block.begin(), block.end());
    mpz_add(k, k, x);
    mpz_add_ui(k, k, 1);
    mpz_mod(k, k, two160);
  }
  expected.resize(50);  // the third block cut to 10 octets
  EXPECT_EQ(tk_test::to_hex(out), tk_test::to_hex(expected));
}

// The options family: each kind ends with a GMP prime of its size and
// class; the safe kind also with a prime (p - 1) / 2, which the test
// checks itself under the safe flag.
TEST(PrimeReference, OptionsFamilyGivesPrimesOfItsKind) {
  const tk_test::ScopedSeedSource seed(202);
  MP_PRIME_OPTIONS options{};
  const MpValue add_c("c"), rem_b("b"), add_18("18");
  MpValue r, q, residue;

  ASSERT_EQ(MP_PrimeOptions(&options, MP_PRIME_PLAIN, nullptr, nullptr), 1);
  ASSERT_EQ(MP_GeneratePrimeWithOptions(r, 256, &options), 1);
  EXPECT_EQ(MP_BitLength(r), 256);
  EXPECT_TRUE(gmp_prime(Z(r.hex())));

  ASSERT_EQ(MP_PrimeOptions(&options, MP_PRIME_CONGRUENT, rem_b, add_c), 1);
  ASSERT_EQ(MP_GeneratePrimeWithOptions(r, 128, &options), 1);
  MP_Mod(residue, r, add_c);
  EXPECT_EQ(residue.hex(), "b");
  EXPECT_EQ(MP_BitLength(r), 128);
  EXPECT_TRUE(gmp_prime(Z(r.hex())));

  ASSERT_EQ(MP_PrimeOptions(&options, MP_PRIME_CONGRUENT_SAFE, rem_b, add_18), 1);
  ASSERT_EQ(MP_GeneratePrimeWithOptions(r, 96, &options), 1);
  EXPECT_EQ(MP_BitLength(r), 96) << "p keeps the asked size";
  MP_ShiftRight1(q, r);
  MP_Mod(residue, r, add_18);
  EXPECT_EQ(residue.hex(), "b");
  EXPECT_TRUE(gmp_prime(Z(r.hex())) && gmp_prime(Z(q.hex())));
  EXPECT_EQ(MP_IsPrimeRand(r, &options), 1);

  // A prime p whose (p - 1) / 2 is not prime fails under the safe flag.
  const MpValue p13("d");  // 13: (13 - 1) / 2 = 6
  ASSERT_EQ(MP_PrimeOptions(&options, MP_PRIME_PLAIN, nullptr, nullptr), 1);
  EXPECT_EQ(MP_IsPrimeRand(p13, &options), 1);
  ASSERT_EQ(MP_PrimeOptions(&options, MP_PRIME_CONGRUENT_SAFE, nullptr, add_18), 1);
  EXPECT_EQ(MP_IsPrimeRand(p13, &options), 0);

  EXPECT_EQ(MP_PrimeOptions(&options, 1, nullptr, nullptr), 0);
  EXPECT_EQ(MP_PrimeOptions(&options, MP_PRIME_SAFE, nullptr, nullptr), 0);
  const MP_PRIME_OPTIONS no_add{MP_PRIME_CONGRUENT, nullptr, nullptr};
  EXPECT_EQ(MP_GeneratePrimeWithOptions(r, 96, &no_add), 0);
  EXPECT_EQ(MP_GeneratePrimeWithOptions(r, 96, nullptr), 0);
  ASSERT_EQ(MP_PrimeOptions(&options, MP_PRIME_PLAIN, nullptr, nullptr), 1);
  EXPECT_EQ(MP_GeneratePrimeWithOptions(r, 63, &options), 0);
}

}  // namespace
