// Random integers, Miller-Rabin verdicts on known primes and composites
// (Carmichael numbers, strong pseudoprimes), Barrett products, the sieve
// and the prime searches, and the FIPS 186-2 generator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cipher/random/rng.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"
#include "pubkey/prime/small_primes_internal.h"
#include "support/seed_injection.h"
#include "support/seeded_random.h"

namespace {

using tk_test::MpValue;
using tk_test::ScopedSeedSource;

using RandomBits = int (*)(MP_INT*, int32_t, int, int);

TEST(RandomInt, ValuesHaveTheAskedShape) {
  // twoTop asks for bit bits - 2 beside the top bit, and odd asks for bit 0.
  struct Case {
    int32_t bits;
    int twoTop;
    int odd;
  };
  for (const RandomBits random : {MP_RandomBits, MP_RandomBitsFips186}) {
    for (const Case c : {Case{1, 0, 0}, Case{2, 1, 1}, Case{8, 0, 1}, Case{9, 1, 0}, Case{31, 1, 1},
                         Case{32, 0, 0}, Case{33, 1, 1}, Case{160, 1, 1}, Case{1023, 0, 1}}) {
      SCOPED_TRACE(std::to_string(c.bits) + " bits, twoTop " + std::to_string(c.twoTop) + ", odd " +
                   std::to_string(c.odd));
      for (int i = 0; i < (random == MP_RandomBits ? 8 : 2); ++i) {
        MpValue r;
        ASSERT_EQ(random(r, c.bits, c.twoTop, c.odd), 1);
        EXPECT_EQ(MP_BitLength(r), c.bits);
        // A flag that is off leaves its bit free: the expected value is then the bit itself, so
        // the comparison holds either way. With the flag on, the bit must be 1. The next line does
        // the same for bit 0.
        EXPECT_EQ(MP_TestBit(r, c.bits - 2), c.twoTop != 0 ? 1 : MP_TestBit(r, c.bits - 2));
        EXPECT_EQ(MP_TestBit(r, 0), c.odd != 0 ? 1 : MP_TestBit(r, 0));
      }
    }
  }
  // With the top bit fixed, 127 bits are left to chance, so two equal draws would mean a generator
  // that repeats itself.
  MpValue a, b;
  MP_RandomBits(a, 128, 0, 0);
  MP_RandomBits(b, 128, 0, 0);
  EXPECT_NE(a.hex(), b.hex());
}

TEST(RandomInt, RefusedShapes) {
  MpValue r("5");
  MpValue small("5", 1);
  EXPECT_EQ(MP_RandomBits(r, 0, 0, 0), 0);
  EXPECT_EQ(MP_RandomBits(r, -8, 0, 0), 0);
  // One bit has no second-highest bit to set, so twoTop cannot be met.
  EXPECT_EQ(MP_RandomBits(r, 1, 1, 0), 0);
  // 33 bits need two words and small has room for one. Both outputs start as 5, so a refusal that
  // wrote to them would show below.
  EXPECT_EQ(MP_RandomBits(small, 33, 0, 0), 0);
  EXPECT_EQ(r.hex(), "5");
  EXPECT_EQ(small.hex(), "5");
}

// Draws from [1, n - 1] are uniform: counts of each value within five
// standard deviations (the seed is fixed, so every run sees the same draws),
// and nothing outside the range, also for n just above a power of two,
// where most draws are rejected.
TEST(RandomRange, UniformOverOneToNLessOne) {
  ScopedSeedSource seed(0x5EED);
  for (const uint32_t n : {2u, 3u, 5u, 7u, 17u}) {
    SCOPED_TRACE(n);
    // The draws grow with the n - 1 possible values, so 600 hits are expected for each value
    // whatever n is.
    const int draws = 600 * static_cast<int>(n - 1);
    std::vector<int> counts(n, 0);
    MpValue bound, r;
    MP_SetWord(bound, n);
    for (int i = 0; i < draws; ++i) {
      ASSERT_EQ(MP_RandomRange(r, bound), 1);
      ASSERT_LE(r.words().size(), 1u);
      // A zero has no used words, so it is mapped to 0 here and fails the range check below. That
      // check must stay fatal, since v then indexes counts.
      const uint32_t v = r.words().empty() ? 0 : r.words()[0];
      ASSERT_TRUE(v >= 1 && v < n) << v;
      ++counts[v];
    }
    const double p = 1.0 / (n - 1);
    // Binomial deviation: for n = 17, 9600 draws at p = 1/16 give sqrt(562.5), about 23.7, so
    // counts may stray from 600 by about 120. For n = 2 sigma is 0, and the added 1 keeps a
    // tolerance.
    const double sigma = std::sqrt(draws * p * (1 - p));
    for (uint32_t v = 1; v < n; ++v) EXPECT_NEAR(counts[v], draws * p, 5 * sigma + 1) << v;
  }
  // 2^152 + 1: values stay below it and half of them have 152 bits.
  MpValue big("100000000000000000000000000000000000001"), r;
  int full = 0;
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(MP_RandomRange(r, big), 1);
    ASSERT_LT(MP_Compare(r, big), 0);
    ASSERT_GT(MP_BitLength(r), 0);
    if (MP_BitLength(r) == 152) ++full;
  }
  // 32 of the 64 draws are expected to be full, with deviation 4, so these limits lie six
  // deviations out on both sides.
  EXPECT_GT(full, 8);
  EXPECT_LT(full, 56);
}

TEST(RandomRange, RefusedBounds) {
  MpValue r("5"), small("5", 1), minusSeven("-7");
  // The range 1 to n - 1 is empty for n = 0 and n = 1; the smallest bound that works is 2, whose
  // one value is 1.
  for (const char* n : {"0", "1"}) EXPECT_EQ(MP_RandomRange(r, MpValue(n)), 0) << n;
  EXPECT_EQ(MP_RandomRange(r, minusSeven), 0);
  // The bound is wider than small's single word, so a draw below it might not fit.
  EXPECT_EQ(MP_RandomRange(small, MpValue("100000000000000000")), 0);
  EXPECT_EQ(r.hex(), "5");
  EXPECT_EQ(small.hex(), "5");
}

// Verdicts with 20 rounds: a composite passes with probability at most
// 4^-20, and the seed is fixed, so every run sees the same bases.
TEST(MillerRabin, KnownPrimesAndComposites) {
  const ScopedSeedSource seed(103);
  // 2 and 3 are edge cases, as there is no base from 2 to n - 2 for them. After 7 come 65537, 2^61
  // - 1, 2^89 - 1, 2^127 - 1 and 2^255 - 19.
  const std::vector<std::string> primes = {
      "2",
      "3",
      "5",
      "7",
      "10001",
      "1fffffffffffffff",
      "1ffffffffffffffffffffff",
      "7fffffffffffffffffffffffffffffff",
      "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
      "1" + std::string(130, 'f'),  // 2^521 - 1
  };
  const std::vector<std::string> composites = {
      "0",
      "1",
      "4",
      "9",
      "10000",
      "1fffffffffffffffff",
      // Carmichael numbers: a^(n-1) = 1 for every a prime to n.
      "231",
      "451",
      "6c1",
      "9a1",
      "b05",
      "19c9",
      "22cf",
      "a051",
      "c97b1",
      "13251481",
      "1418e8631",
      "36133736d1",
      "8dd3f98c901",
      "51aab47e249d1",
      "d8a300793eef31",
      "63524428ec8c4ba1",
      "611eedb430e7d61661",
      "1290dea0fb1b38f6de41",
      "56badf07a7144c0cb1ba1",
      "523688fc5c6dc0f2fcb13e1",
      // Strong pseudoprimes to base 2 (2047 to 8321) and to every prime base
      // up to 3, 5, 7, 11, 13, 17, 23, 37 and 41.
      "7ff",
      "ccd",
      "fc1",
      "1249",
      "2081",
      "14f5d5",
      "18271b1",
      "bfa17dc7",
      "1f51f3fee3b",
      "32907381cdf",
      "136a352b2c8c1",
      "351591274f9af9fb",
      "437ae92817f9fc85b7e5",
      "2be6951adc5b22410a5fd",
  };
  // A prime has no Miller-Rabin witness, so these verdicts hold whatever bases the seed yields;
  // the composites below rely on the rounds finding one.
  for (const std::string& p : primes) {
    SCOPED_TRACE(p);
    EXPECT_EQ(MP_IsProbablePrime(MpValue(p), 20), 1);
    EXPECT_EQ(MP_IsProbablePrime5(MpValue(p)), 1);
  }
  for (const std::string& n : composites) {
    SCOPED_TRACE(n);
    EXPECT_EQ(MP_IsProbablePrime(MpValue(n), 20), 0);
  }
  EXPECT_EQ(MP_IsProbablePrime(MpValue("231"), 0), 1);  // no rounds, no test
}

TEST(MillerRabin, WitnessesAndLiars) {
  // The result is 1 when the base proves n composite and 0 when n passes. Here 2046 = 2 * 1023,
  // and 2^11 = 2048 = 1 mod 2047; as 11 divides 1023, 2^1023 is 1 too and 2047 passes.
  EXPECT_EQ(MP_MillerRabinWitness(MpValue("2"), MpValue("7ff")),
            0);  // 2047 is a strong pseudoprime to 2
  EXPECT_EQ(MP_MillerRabinWitness(MpValue("3"), MpValue("7ff")), 1);
  // 560 = 2^4 * 35, and 2^35 = 263 mod 561. Squaring gives 166, 67, then 1: it reaches 1 without
  // passing through 560, which no prime allows.
  EXPECT_EQ(MP_MillerRabinWitness(MpValue("2"), MpValue("231")),
            1);  // 561: Fermat liar, not a strong one
  // 1373653 passes for bases 2 and 3 and is first exposed by 5, so a test with too few bases would
  // take it for a prime.
  EXPECT_EQ(MP_MillerRabinWitness(MpValue("2"), MpValue("14f5d5")), 0);
  EXPECT_EQ(MP_MillerRabinWitness(MpValue("3"), MpValue("14f5d5")), 0);
  EXPECT_EQ(MP_MillerRabinWitness(MpValue("5"), MpValue("14f5d5")), 1);
  EXPECT_EQ(MP_MillerRabinWitness(MpValue("1234567"), MpValue("7fffffffffffffffffffffffffffffff")),
            0);
}

TEST(MillerRabin, SafePrimes) {
  const ScopedSeedSource seed(104);
  EXPECT_EQ(MP_IsSafePrime(MpValue("b")), 1);                 // 11 = 2 * 5 + 1
  EXPECT_EQ(MP_IsSafePrime(MpValue("d")), 0);                 // 13: 6 is not prime
  // It is 1 mod 4, so (p - 1) / 2 is even. The number itself being prime must not be enough for a
  // yes.
  EXPECT_EQ(MP_IsSafePrime(MpValue("ffffffffffffffc5")), 0);  // 2^64 - 59 is prime, not safe
  EXPECT_EQ(MP_IsSafePrimeFips186(MpValue("17")), 1);         // 23 = 2 * 11 + 1
}

TEST(Barrett, ProductsAgreeWithLongDivision) {
  tk_test::SeededRandom rng(7);
  for (int i = 0; i < 200; ++i) {
    const std::size_t octets = rng.between(1, 160);
    tk_test::Bytes nb = rng.bytes(octets);
    if (i % 4 == 0) std::fill(nb.begin(), nb.end(), 0xFF);  // 2^k - 1
    // nb[0] is the top octet, so this makes n nonzero and as long as asked. It does not make
    // longer moduli odd: even ones are tested as well.
    nb[0] |= 1;
    MpValue n, x, y, u, r, expected;
    MP_FromOctets(n, nb.data(), static_cast<int32_t>(nb.size()));
    const tk_test::Bytes xb = rng.bytes(octets + 4), yb = rng.bytes(octets + 4);
    MP_FromOctets(x, xb.data(), static_cast<int32_t>(xb.size()));
    MP_FromOctets(y, yb.data(), static_cast<int32_t>(yb.size()));
    // The operands are drawn four octets longer than n and reduced here, so both products get
    // factors below n.
    MP_Mod(x, x, n);
    MP_Mod(y, y, n);
    // u belongs to this n and has to be computed again for each new modulus.
    ASSERT_EQ(MP_Reciprocal(u, n), 1);
    ASSERT_EQ(MP_ModMulReciprocal(r, x, y, n, u), 1);
    MP_ModMul(expected, x, y, n);
    EXPECT_EQ(r.hex(), expected.hex()) << "n = " << n.hex();
    // The same record goes in as both factors, which checks squaring and shared inputs.
    ASSERT_EQ(MP_ModMulReciprocal(r, x, x, n, u), 1);
    MP_ModMul(expected, x, x, n);
    EXPECT_EQ(r.hex(), expected.hex()) << "n = " << n.hex();
  }
  MpValue u;
  EXPECT_EQ(MP_Reciprocal(u, MpValue("0")), 0);
}

// Neither r nor r - 1 divisible by an odd small prime.
void expect_sieved(const MP_INT* r, bool avoidOne) {
  // r mod m = 1 means that m divides r - 1, which is what avoidOne rules out. r must be larger
  // than the table's primes, as a small prime would fail on its own entry.
  for (std::size_t i = 0; i < prime::detail::kOddPrimeCount; ++i) {
    const uint32_t m = MP_ModWord(r, prime::detail::kOddPrimes[i]);
    EXPECT_NE(m, 0u) << prime::detail::kOddPrimes[i];
    EXPECT_TRUE(!avoidOne || m != 1) << prime::detail::kOddPrimes[i];
  }
}

TEST(Sieve, CandidatesHaveTheirSizeAndNoSmallFactors) {
  for (const int32_t bits : {64, 65, 100, 256}) {
    SCOPED_TRACE(bits);
    MpValue r;
    ASSERT_EQ(MP_ProbablePrime(r, bits), 1);
    EXPECT_EQ(MP_BitLength(r), bits);
    // With its two top bits set, r is at least 3/4 of 2^bits, so the product of two such values is
    // at least 9/16 of 2^(2 bits) and has the full double length.
    EXPECT_EQ(MP_TestBit(r, bits - 2), 1);
    EXPECT_EQ(MP_TestBit(r, 0), 1);
    expect_sieved(r, true);
  }
  MpValue r;
  ASSERT_EQ(MP_ProbablePrimeFips186(r, 80), 1);
  EXPECT_EQ(MP_BitLength(r), 80);
  expect_sieved(r, true);
  EXPECT_EQ(MP_ProbablePrime(r, MP_PRIME_MIN_BITS - 1), 0);
}

// One search case with its numbers as hex text. expected is compared as a string with hex(), so it
// must be lowercase without leading zeros.
struct Congruence {
  const char* add;
  const char* rem;  // null: the default residue
  int32_t bits;
  const char* expected;  // the residue of every result mod add, or null when refused
};

using CongruentSearch = int (*)(MP_INT*, int32_t, const MP_INT*, const MP_INT*);

// Each case's result has its size and residue and no small factors (for
// safe primes, in q = (p - 1) / 2 either); refused ones leave r alone.
void check_congruences(std::initializer_list<Congruence> cases, CongruentSearch search, bool safe) {
  for (const Congruence& c : cases) {
    SCOPED_TRACE(std::string(c.add) + " " + (c.rem != nullptr ? c.rem : "null"));
    // The 5 in r shows whether a refused search wrote to it. The "0" in rem is a filler: when
    // c.rem is null, the search gets a null pointer instead.
    MpValue r("5"), rem(c.rem != nullptr ? c.rem : "0"), residue, q;
    const int ok = search(r, c.bits, MpValue(c.add), c.rem != nullptr ? rem.get() : nullptr);
    if (c.expected == nullptr) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(r.hex(), "5");
      continue;
    }
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(MP_BitLength(r), c.bits);
    MP_Mod(residue, r, MpValue(c.add));
    EXPECT_EQ(residue.hex(), c.expected);
    // For safe primes the check on r - 1 moves to q: r = 2q + 1, so an odd m divides r - 1 exactly
    // when it divides q.
    expect_sieved(r, !safe);
    if (safe) {
      // r is odd, so the shift drops its low 1 and leaves (r - 1) / 2.
      MP_ShiftRight1(q, r);
      expect_sieved(q, false);
    }
  }
}

TEST(Sieve, CongruentCandidates) {
  // A case can succeed if rem shares no factor with add and rem - 1 shares no odd one. 469 mod
  // 1000 qualifies: 468 = 4 * 9 * 13 has no factor 5. A null rem stands for 1.
  check_congruences(
      {
          {"c", "b", 96, "b"},
          {"c", "7", 96, nullptr},  // 7 mod 12: r - 1 always a multiple of 3
          {"4", nullptr, 96, "1"},
          {"3e8", "1d5", 128, "1d5"},  // 469 mod 1000
          {"0", "1", 96, nullptr},
          {"a", "5", 96, nullptr},            // gcd 5
          {"6", nullptr, 96, nullptr},        // r - 1 always a multiple of 3
          {"c", "d", 96, nullptr},            // rem not below add
          {"10000000000", "1", 64, nullptr},  // add too wide for the size
      },
      MP_ProbablePrimeCongruent, false);
}

TEST(Sieve, CongruentSafeCandidates) {
  // A null rem stands for 3 here. The residue has to leave room for an odd q: p = 12k + 5 gives q
  // = 6k + 2, which is even for every k, while p = 24k + 11 gives q = 12k + 5.
  check_congruences(
      {
          {"18", "b", 96, "b"},  // 11 mod 24, Diffie-Hellman generator 2
          {"a", "3", 96, "3"},   // 3 mod 10, generator 5
          {"4", nullptr, 96, "3"},
          {"c", "5", 96, nullptr},       // every q would be even
          {"18", nullptr, 96, nullptr},  // 3 mod 24: p a multiple of 3
          {"7", "3", 96, nullptr},       // odd add
          {"18", "a", 96, nullptr},      // even rem
      },
      MP_ProbableSafePrimeCongruent, true);
}

TEST(PrimeSearch, SearchesEndWithPrimesOfTheirKind) {
  const ScopedSeedSource seed(105);
  MpValue r, q, residue;
  ASSERT_EQ(MP_GeneratePrime(r, 128), 1);
  EXPECT_EQ(MP_BitLength(r), 128);
  EXPECT_EQ(MP_IsProbablePrime(r, 30), 1);

  ASSERT_EQ(MP_GenerateSafePrime(r, 96), 1);
  MP_ShiftRight1(q, r);
  // The verdicts are 0 or 1, so a sum of 2 means that p and q both passed.
  EXPECT_EQ(MP_IsProbablePrime(r, 30) + MP_IsProbablePrime(q, 30), 2);

  ASSERT_EQ(MP_GeneratePrimeCongruent(r, 96, MpValue("c"), MpValue("b")), 1);
  MP_Mod(residue, r, MpValue("c"));
  EXPECT_EQ(residue.hex() + " " + std::to_string(MP_IsProbablePrime(r, 30)), "b 1");

  // 11 mod 24 is 3 mod 8, where 2 is not a square; for a safe prime this makes 2 a generator of
  // the whole group.
  ASSERT_EQ(MP_GenerateSafePrimeCongruent(r, 128, MpValue("18"), MpValue("b")), 1);
  MP_ShiftRight1(q, r);
  MP_Mod(residue, r, MpValue("18"));
  EXPECT_EQ(residue.hex(), "b");
  EXPECT_EQ(MP_IsProbablePrime(r, 30) + MP_IsProbablePrime(q, 30), 2);

  ASSERT_EQ(MP_GeneratePrimeFips186(r, 64), 1);
  EXPECT_EQ(MP_BitLength(r), 64);
  EXPECT_EQ(MP_IsProbablePrime(r, 30), 1);

  for (const auto search : {MP_GeneratePrime, MP_GenerateSafePrime, MP_GeneratePrimeFips186,
                            MP_GenerateSafePrimeFips186}) {
    // One bit below the 64 that the search above accepts.
    EXPECT_EQ(search(r, 63), 0);
  }
  // No safe prime is 5 mod 12 at this size, so the call has to refuse rather than go on looking.
  EXPECT_EQ(MP_GenerateSafePrimeCongruent(r, 128, MpValue("c"), MpValue("5")), 0);
}

// q of FIPS 186-2's example.
const char* const kQ = "c773218c737ec8ee993b4f2ded30f48edace915f";

TEST(Fips186, PrivateValuesLieBetweenOneAndQLessOne) {
  for (const char* q : {kQ, "2", "3", "10001"}) {
    SCOPED_TRACE(q);
    // from_hex takes digit pairs, so odd lengths get a leading zero: "10001" becomes the octets 01
    // 00 01.
    const tk_test::Bytes qb = tk_test::from_hex(std::string(std::string(q).size() % 2, '0') + q);
    const MpValue qv(q);
    for (int i = 0; i < 4; ++i) {
      tk_test::Bytes x(qb.size(), 0xEE);
      uint8_t n = 0;
      ASSERT_EQ(FIPS186_GenerateX(0, x.data(), &n, qb.data(), static_cast<uint8_t>(qb.size())), 1);
      MpValue xv;
      // Just the first n octets count as the result; the 0xEE filler behind them is not read.
      MP_FromOctets(xv, x.data(), n);
      EXPECT_GE(MP_BitLength(xv), 1);
      EXPECT_LT(MP_CompareMagnitude(xv, qv), 0);
      // n is the shortest length that holds x, so a value with a zero top octet comes back shorter
      // than q.
      EXPECT_EQ(n, (MP_BitLength(xv) + 7) / 8);
    }
  }
  uint8_t n = 0;
  tk_test::Bytes x(4);
  // One, one with a leading zero octet, and an empty q: none leaves a value between 1 and q - 1.
  for (const tk_test::Bytes& q : {tk_test::Bytes{1}, tk_test::Bytes{0, 1}, tk_test::Bytes{}}) {
    EXPECT_EQ(FIPS186_GenerateX(0, x.data(), &n, q.data(), static_cast<uint8_t>(q.size())), 0);
  }
}

TEST(Fips186, SeedsDetermineTheValue) {
  const tk_test::Bytes q = tk_test::from_hex(kQ);
  const tk_test::Bytes xkey = tk_test::from_hex("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6");
  const auto x_of = [&](const uint8_t* xseed) {
    tk_test::Bytes x(20);
    uint8_t n = 0;
    // A fatal assertion returns without a value, which this lambda cannot do, so a failure is
    // recorded and the run goes on.
    EXPECT_EQ(FIPS186_GenerateXFromSeed(0, x.data(), &n, q.data(), 20, xkey.data(), xseed), 1);
    x.resize(n);
    return tk_test::to_hex(x);
  };
  // 40 octets are two seeds of 20, one for each step. Zero seeds add nothing to the key and must
  // match a null pointer; seeds of 01 octets change what is hashed.
  const tk_test::Bytes zeros(40, 0), ones(40, 1);
  EXPECT_EQ(x_of(nullptr), x_of(zeros.data()));
  EXPECT_NE(x_of(nullptr), x_of(ones.data()));
}

TEST(Fips186, GeneratorOutputsAndSeeds) {
  // 30 octets of output take two blocks of 20, the second cut to 10, so there is one 20-octet seed
  // for each block.
  tk_test::Bytes out(30), xkey(20), xseeds(40), modulus(20);
  ASSERT_EQ(MP_RandomBytesFips186Seeds(out.data(), 30, xkey.data(), xseeds.data(), modulus.data()),
            1);
  MpValue q;
  MP_FromOctets(q, modulus.data(), 20);
  EXPECT_EQ(MP_BitLength(q), 160);
  EXPECT_EQ(MP_IsProbablePrime(q, 20), 1);
  for (const uint8_t* seed : {xkey.data(), xseeds.data(), xseeds.data() + 20}) {
    // The key and both seeds are 160-bit values with the two top bits set and the lowest bit 1.
    EXPECT_EQ(seed[0] & 0xC0, 0xC0);
    EXPECT_EQ(seed[19] & 1, 1);
  }
  // Each block is below q.
  for (const uint8_t* block : {out.data()}) {
    MpValue b;
    MP_FromOctets(b, block, 20);
    EXPECT_LT(MP_CompareMagnitude(b, q), 0);
  }
  // A length of zero is a valid request for nothing, while a negative one is refused.
  EXPECT_EQ(MP_RandomBytesFips186(out.data(), 0), 1);
  EXPECT_EQ(MP_RandomBytesFips186(out.data(), -1), 0);
}

// The integer holds the generator's octets, the first one lowest.
TEST(RandomInt, FilledFromTheKindsGenerator) {
  for (const uint32_t kind : {0u, 1u}) {
    for (const int32_t n : {0, 1, 10, 64}) {
      SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(n));
      // The spare octet keeps the buffer from being empty when n is 0.
      std::vector<uint8_t> octets(static_cast<std::size_t>(n) + 1);
      {
        // This seed source has to end before the next one starts, so that both draws begin from
        // seed 31 and give the same octets.
        const ScopedSeedSource seed(31);
        RNG_GenerateBytes(octets.data(), n, kind);
      }
      const ScopedSeedSource seed(31);
      // The old negative value must vanish completely: for n = 0 the result has to be a normal
      // zero, without the old sign or words.
      MpValue r("-abc");
      ASSERT_EQ(RNG_FillMPInt(r, n, kind), 1);
      // Reversed because MP_FromOctets reads the highest octet first; the + 1 skips the spare
      // octet at the end.
      std::vector<uint8_t> big_endian(octets.rbegin() + 1, octets.rend());
      MpValue want;
      MP_FromOctets(want, big_endian.data(), n);
      EXPECT_EQ(r.hex(), want.hex());
      EXPECT_TRUE(tk_test::is_normal(r));
    }
  }
  // Two words hold 8 octets: 9 are refused with the 5 kept, and 8 fit exactly.
  MpValue small = MpValue("5", 2);
  EXPECT_EQ(RNG_FillMPInt(small, 9, 0), 0);
  EXPECT_EQ(small.hex(), "5");
  EXPECT_EQ(RNG_FillMPInt(small, -1, 0), 0);
  EXPECT_EQ(RNG_FillMPInt(small, 8, 1), 1);
}

}  // namespace
