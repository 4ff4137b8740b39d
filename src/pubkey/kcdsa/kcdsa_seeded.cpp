// KCDSA key pairs whose values can be traced back to seeds: private values
// from the FIPS 186-2 style generator, and 1024/160 domain parameters
// derived from a seed with HAS-160.
#include <algorithm>
#include <array>
#include <span>

#include "plat/secure.h"
#include "pubkey/common/digest_internal.h"
#include "pubkey/common/signing_internal.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"
#include "pubkey/prime/small_primes_internal.h"

using mp::detail::WorkInt;

namespace {

constexpr int32_t kSeedOctets = KCDSA_SEEDED_SEED_OCTETS;
constexpr int32_t kJOctets = 108;
constexpr int32_t kQBits = 160;  // J has 863 bits
constexpr int32_t kPBits = 1024;
constexpr int32_t kBlock = 1024;
constexpr int32_t kLastOffset = 0x400000;

using Seed = std::array<uint8_t, kSeedOctets>;

// Wipes what it holds when it goes.
template <std::size_t N>
struct SecretOctets {
  std::array<uint8_t, N> octets{};
  ~SecretOctets() { plat::secure_wipe(octets.data(), octets.size()); }
};

// ---- private values from the FIPS 186-2 style generator ----

// x = the drawn octets mod q, reduced by masks (the octets are a private
// value).
bool reduced_value(MP_INT* x, const uint8_t* octets, int32_t length, const MP_INT* q) {
  std::array<uint32_t, 8> words{}, reduced{};
  plat::WipeOnExit wipe_words(words.data(), sizeof(words));
  plat::WipeOnExit wipe_reduced(reduced.data(), sizeof(reduced));
  const mp::detail::View qv = mp::detail::view(q);
  if (length > 32 || qv.n > 8) return false;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t place = length - 1 - i;
    words[static_cast<std::size_t>(place / 4)] |= static_cast<uint32_t>(octets[i])
                                                  << (8 * (place % 4));
  }
  mp::detail::reduce_secret(reduced.data(), words.data(), 8, qv.w, qv.n);
  return mp::detail::store_secret(x, reduced.data(), qv.n) != 0;
}

bool key_from_seed_key(KCDSA_KEY* key, int32_t N, uint8_t* seedKey, int32_t* seedKeyLen,
                       uint8_t* seed, int32_t* seedLen) {
  if (key == nullptr || seedKey == nullptr || seedKeyLen == nullptr || seed == nullptr ||
      seedLen == nullptr || N < 8 || N > 256 ||
      !dsa::detail::usable_domain(&key->p, &key->q, &key->g) ||
      !dsa::detail::element_in_range(&key->g, &key->p)) {
    return false;
  }
  const int32_t octets = N / 8;
  const int32_t seedOctets = KCDSA_SEED_KEY_OCTETS * ((octets + 19) / 20);
  SecretOctets<32> drawn;
  SecretOctets<KCDSA_SEED_KEY_OCTETS> xkey;
  SecretOctets<KCDSA_SEED_MAX_OCTETS> xseeds;
  WorkInt x, y;
  if (!pk::detail::draw_until(
          [&] {
            return MP_RandomBytesFips186Seeds(drawn.octets.data(), octets, xkey.octets.data(),
                                              xseeds.octets.data(), nullptr) != 0 &&
                   reduced_value(x, drawn.octets.data(), octets, &key->q);
          },
          [&] {
            return MP_BitLength(x) != 0 &&
                   kcdsa::detail::public_value(y, x, &key->p, &key->q, &key->g);
          }) ||
      MP_Copy(&key->x, x) == 0 || MP_Copy(&key->y, y) == 0) {
    return false;
  }
  std::copy(xkey.octets.begin(), xkey.octets.end(), seedKey);
  std::copy(xseeds.octets.begin(), xseeds.octets.begin() + seedOctets, seed);
  *seedKeyLen = KCDSA_SEED_KEY_OCTETS;
  *seedLen = seedOctets;
  return true;
}

// ---- 1024/160 parameters from a seed ----

// S + n modulo 2^160.
Seed plus(const Seed& s, uint32_t n) {
  Seed out = s;
  uint64_t carry = n;
  for (int i = kSeedOctets - 1; i >= 0 && carry != 0; --i) {
    carry += out[static_cast<std::size_t>(i)];
    out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(carry);
    carry >>= 8;
  }
  return out;
}

bool has160(std::span<const uint8_t> data, uint8_t* out) {
  pk::detail::Digest digest(PK_HASH_HAS160);
  return digest.update(data) && digest.final(out);
}

// The sieve by every odd small prime before the rounds, which cost far
// more than the word remainders.
bool probably_prime(const MP_INT* n) {
  for (std::size_t i = 0; i < prime::detail::kOddPrimeCount; ++i) {
    const uint32_t s = prime::detail::kOddPrimes[i];
    if (MP_ModWord(n, s) == 0) return MP_BitLength(n) <= 32 && n->words[0] == s;
  }
  return MP_IsProbablePrime(n, 5) != 0;
}

// J from S; false when it is not prime.
bool j_from(const Seed& s, MP_INT* j) {
  std::array<uint8_t, 6 * 20> digests{};
  for (uint32_t i = 0; i < 6; ++i) {
    if (!has160(plus(s, 5 - i), digests.data() + 20 * i)) return false;
  }
  // 108 octets hold 864 bits: the top one goes, the one below is set.
  uint8_t* octets = digests.data() + digests.size() - kJOctets;
  octets[0] = static_cast<uint8_t>((octets[0] & 0x7F) | 0x40);
  octets[kJOctets - 1] |= 1;
  return MP_FromOctets(j, octets, kJOctets) != 0 && probably_prime(j);
}

// q and p = 2Jq + 1 from S + offset + count; false when either is not
// prime or p is short.
bool p_and_q_from(const Seed& s, uint32_t n, const MP_INT* j, MP_INT* q, MP_INT* p) {
  std::array<uint8_t, 20> digest{};
  if (!has160(plus(s, n), digest.data())) return false;
  digest[0] |= 0x80;
  digest[19] |= 1;
  if (MP_FromOctets(q, digest.data(), 20) == 0 || !probably_prime(q)) return false;
  WorkInt twoJ;
  MP_ShiftLeft1(twoJ, j);
  MP_Mul(p, twoJ, q);
  MP_AddWord(p, p, 1);
  return MP_BitLength(p) == kPBits && probably_prime(p);
}

struct Found {
  Seed seed;
  int32_t offset;
  int32_t count;
};

// Searches S, then offset and count, until J, q and p are found.
bool search_domain(MP_INT* j, MP_INT* q, MP_INT* p, Found& found) {
  WorkInt s;
  for (;;) {
    if (MP_RandomBits(s, 8 * kSeedOctets, 0, 0) == 0) return false;
    MP_ToOctets(found.seed.data(), s);
    if (!j_from(found.seed, j)) continue;
    for (int32_t offset = 0; offset < kLastOffset; offset += kBlock) {
      for (int32_t count = 0; count < kBlock; ++count) {
        if (p_and_q_from(found.seed, static_cast<uint32_t>(offset + count), j, q, p)) {
          found.offset = offset;
          found.count = count;
          return true;
        }
      }
    }
  }
}

// g = h^(2J) mod p for h of hBits bits, h drawn again while g is 1.
bool generator(const MP_INT* p, const MP_INT* j, int32_t hBits, MP_INT* h, MP_INT* g) {
  WorkInt twoJ;
  MP_ShiftLeft1(twoJ, j);
  return pk::detail::draw_until(
      [&] { return MP_RandomBits(h, hBits, 0, 0) != 0 && MP_ModExpPublic(g, h, twoJ, p) != 0; },
      [&] { return MP_BitLength(g) > 1; });
}

}  // namespace

int KCDSA_GenerateKeyFromSeedKey(KCDSA_KEY* key, int32_t, int32_t N, uint8_t* seedKey,
                                 int32_t* seedKeyLen, uint8_t* seed, int32_t* seedLen) {
  return key_from_seed_key(key, N, seedKey, seedKeyLen, seed, seedLen) ? 1 : 0;
}

int KCDSA_GenerateDomainParamsAndKeyFromSeedKey(KCDSA_KEY* key, int32_t L, int32_t N,
                                                uint8_t* seedKey, int32_t* seedKeyLen,
                                                uint8_t* seed, int32_t* seedLen) {
  if (key == nullptr || seedKey == nullptr || seedKeyLen == nullptr || seed == nullptr ||
      seedLen == nullptr || N < 8 ||
      !dsa::detail::generate_domain(&key->p, &key->q, &key->g, L, N)) {
    return 0;
  }
  return key_from_seed_key(key, N, seedKey, seedKeyLen, seed, seedLen) ? 1 : 0;
}

int KCDSA_GenerateSeededDomainParamsAndKey(KCDSA_KEY* key, int32_t hBits, int32_t N, uint8_t* seed,
                                           int32_t* seedLen, int32_t* offset, int32_t* count,
                                           uint8_t* h, int32_t* hLen) {
  if (key == nullptr || seed == nullptr || seedLen == nullptr || offset == nullptr ||
      count == nullptr || h == nullptr || hLen == nullptr || N != kQBits || hBits < 2 ||
      hBits >= kPBits) {
    return 0;
  }
  WorkInt j, q, p, hValue, g;
  Found found{};
  if (!search_domain(j, q, p, found) || !generator(p, j, hBits, hValue, g) ||
      MP_Copy(&key->p, p) == 0 || MP_Copy(&key->q, q) == 0 || MP_Copy(&key->g, g) == 0 ||
      KCDSA_GenerateKey(key, kPBits, N) == 0) {
    return 0;
  }
  std::copy(found.seed.begin(), found.seed.end(), seed);
  *seedLen = kSeedOctets;
  *offset = found.offset;
  *count = found.count;
  *hLen = MP_ToOctets(h, hValue);
  return 1;
}
