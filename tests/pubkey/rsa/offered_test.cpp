// Raw signatures against the PKCS #1 example signatures, and the key
// generators with safe primes and in the manner of X9.31.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "digest_info.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/prime/prime.h"
#include "pubkey/rsa/pkcs1.h"
#include "test_keys.h"

namespace {

using tk_test::Bytes;
using tk_test::MpValue;
using tk_test::TestKey;
using tk_test::to_hex;

int32_t size_of(const Bytes& b) { return static_cast<int32_t>(b.size()); }

TEST(RsaRaw, SignaturesAreTheExampleSignaturesAndVerifyWhole) {
  const tk_test::KeyedVectors v = tk_test::load_keyed_vectors("pubkey/rsa-pkcs1v15-sign.txt");
  ASSERT_FALSE(v.cases.empty());
  for (const tk_test::VectorCase& c : v.cases) {
    SCOPED_TRACE(c.where());
    const TestKey& key = *v.keys.at(c.text("Key"));
    // The raw functions take the finished DigestInfo and do no hashing, so the test builds it from
    // the message.
    const Bytes info = tk_test::digest_info("SHA-1", c.bytes("Msg"));
    const Bytes want = c.bytes("Sig");
    Bytes sig = tk_test::output_for(key);
    // A value no signature length can have, so a call that leaves the length unwritten is noticed.
    int32_t len = -7;
    ASSERT_EQ(RSA_SignRaw(info.data(), size_of(info), sig.data(), &len, key), 1);
    EXPECT_EQ(len, key.size());
    EXPECT_EQ(to_hex(sig), to_hex(want));

    EXPECT_EQ(RSA_VerifyRaw(info.data(), size_of(info), want.data(), size_of(want), key), 1);
    // Only the whole value verifies: not a prefix of it, not more than it.
    EXPECT_EQ(RSA_VerifyRaw(info.data(), size_of(info) - 1, want.data(), size_of(want), key), 0);
    Bytes longer = info;
    longer.push_back(0);
    EXPECT_EQ(RSA_VerifyRaw(longer.data(), size_of(longer), want.data(), size_of(want), key), 0);
    EXPECT_EQ(RSA_VerifyRaw(info.data(), 0, want.data(), size_of(want), key), 0);
    Bytes other = info;
    // Changes one bit of the digest and leaves its length and prefix intact, so a comparison of
    // the prefix alone would not be enough.
    other.back() ^= 1;
    EXPECT_EQ(RSA_VerifyRaw(other.data(), size_of(other), want.data(), size_of(want), key), 0);
    Bytes damaged = want;
    damaged[damaged.size() / 2] ^= 0x40;
    EXPECT_EQ(RSA_VerifyRaw(info.data(), size_of(info), damaged.data(), size_of(damaged), key), 0);
    EXPECT_EQ(RSA_VerifyRaw(info.data(), size_of(info), want.data(), size_of(want) - 1, key), 0);
  }
}

TEST(RsaRaw, RefusedSigningIsNotReportedAsSuccess) {
  const TestKey& key = tk_test::generated_key(512);
  Bytes sig = tk_test::output_for(key);
  // For 512 bits k is 64, so this buffer of 54 octets is one too long to sign. Its first 53 octets
  // are the longest input that fits and are signed below.
  const Bytes too_long(static_cast<std::size_t>(key.size() - 10), 0x33);  // k - 11 at most
  int32_t len = 0;
  EXPECT_EQ(RSA_SignRaw(too_long.data(), size_of(too_long), sig.data(), &len, key), 0);
  // The length was 0 before the call, so the refusal itself must have written the -1.
  EXPECT_EQ(len, -1);
  // Three octets would fit, so it is the missing length pointer that has to be refused.
  EXPECT_EQ(RSA_SignRaw(too_long.data(), 3, sig.data(), nullptr, key), 0);
  ASSERT_EQ(RSA_SignRaw(too_long.data(), key.size() - 11, sig.data(), &len, key), 1);
  EXPECT_EQ(RSA_VerifyRaw(too_long.data(), key.size() - 11, sig.data(), len, key), 1);
}

// Only a return of exactly 1 counts as prime; any other value is taken as not prime.
bool prime(const MP_INT* a) { return MP_IsProbablePrime(a, 30) == 1; }

bool half_prime(const MP_INT* a) {
  MpValue h;
  // For an odd number the shift drops the low bit and gives (a - 1) / 2, as 23 gives 11. A prime
  // whose half is prime in this sense is a safe prime.
  MP_ShiftRight1(h, a);
  return prime(h);
}

// n = p q of the asked size with p > q, and e d = 1 on a random message.
void expect_working_key(const RSA_KEY* k, int32_t bits) {
  EXPECT_EQ(MP_BitLength(&k->n), bits);
  EXPECT_GT(MP_CompareMagnitude(&k->p, &k->q), 0);
  EXPECT_TRUE(prime(&k->p) && prime(&k->q));
  MpValue product;
  MP_Mul(product, &k->p, &k->q);
  EXPECT_EQ(MP_CompareMagnitude(product, &k->n), 0);
  // 121 bits, below the smallest modulus used here (256 bits), so signing and opening must return
  // exactly this value.
  MpValue m("123456789abcdef0fedcba987654321"), s, back;
  // A failed ASSERT leaves this function only; the calling test goes on with its next line.
  ASSERT_EQ(RSA_CrtExp(s, m, k), 1);
  ASSERT_EQ(MP_ModExp(back, s, &k->e, &k->n), 1);
  EXPECT_EQ(back.hex(), m.hex());
}

// y + delta is a multiple of the auxiliary prime written in `octets`,
// which has 101 bits and is prime (and safe when asked).
void expect_aux(const std::array<uint8_t, RSA_X931_AUX_OCTETS>& octets, const MP_INT* y, int delta,
                bool safe, const char* name) {
  SCOPED_TRACE(name);
  MpValue a, t, rem;
  MP_FromOctets(a, octets.data(), RSA_X931_AUX_OCTETS);
  EXPECT_EQ(MP_BitLength(a), RSA_X931_AUX_BITS);
  EXPECT_TRUE(prime(a));
  if (safe) {
    EXPECT_TRUE(half_prime(a));
  }
  // Only the sign of delta matters: the step is always one, up for a divisor of y + 1 and down for
  // a divisor of y - 1.
  if (delta > 0) {
    MP_Copy(t, y);
    MP_AddWord(t, t, 1);
  } else {
    MP_SubWord(t, y, 1);
  }
  MP_Mod(rem, t, a);
  EXPECT_EQ(rem.hex(), "0");
}

TEST(RsaKeyGeneration, SafePrimes) {
  TestKey key;
  ASSERT_EQ(RSA_GenerateKeySafePrimes(key.get(), 256, 65537), 1);
  expect_working_key(key.get(), 256);
  EXPECT_TRUE(half_prime(&key.get()->p) && half_prime(&key.get()->q));
  // An even exponent shares the factor 2 with p - 1, so no private exponent exists.
  EXPECT_EQ(RSA_GenerateKeySafePrimes(key.get(), 256, 4), 0);
}

TEST(RsaKeyGeneration, X931PrimesCarryTheirAuxiliaryPrimes) {
  using Generator = int (*)(RSA_KEY*, int32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*);
  // Both generators have the same signature, so one loop runs them and the flag says whether the
  // auxiliary primes must be safe too. 769 bits shows that an odd size is accepted.
  struct Case {
    Generator generate;
    int32_t bits;
    bool safe;
  } cases[] = {{RSA_GenerateKeyX931, 512, false},
               {RSA_GenerateKeyX931, 769, false},
               {RSA_GenerateKeyX931Safe, 512, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.safe ? " safe" : ""));
    TestKey key;
    std::array<uint8_t, RSA_X931_AUX_OCTETS> p1{}, p2{}, q1{}, q2{};
    ASSERT_EQ(c.generate(key.get(), c.bits, 65537, p1.data(), p2.data(), q1.data(), q2.data()), 1);
    const RSA_KEY* k = key.get();
    expect_working_key(k, c.bits);
    // For both primes the first auxiliary prime divides the prime minus one and the second divides
    // the prime plus one.
    expect_aux(p1, &k->p, -1, c.safe, "p1");
    expect_aux(p2, &k->p, 1, c.safe, "p2");
    expect_aux(q1, &k->q, -1, c.safe, "q1");
    expect_aux(q2, &k->q, 1, c.safe, "q2");
  }
  TestKey key;
  // The auxiliary outputs are optional: null for all four still yields a working key.
  EXPECT_EQ(RSA_GenerateKeyX931(key.get(), 512, 3, nullptr, nullptr, nullptr, nullptr), 1);
  expect_working_key(key.get(), 512);
  TestKey refused;
  EXPECT_EQ(RSA_GenerateKeyX931(refused.get(), 511, 65537, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(RSA_GenerateKeyX931(refused.get(), 512, 65536, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(MP_BitLength(&refused.get()->n), 0);
}

}  // namespace
