// Random integers of a given size from the entropy pool or the FIPS 186-2
// generator.
#include "pubkey/prime/random_int.h"

#include <array>
#include <span>

#include "cipher/random/rng.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/secure.h"

namespace {

// The largest value drawn, in octets: a whole work area.
constexpr int32_t kMaxOctets = MP_MAX_WORK_WORDS * 4;

// Each draw first stirs the current time into the pool.
void feed_time() {
  std::array<uint8_t, 4> now{};
  plat::store_be32(now.data(), static_cast<uint32_t>(plat::now()));
  RNG_PoolSeed(now.data(), static_cast<int32_t>(now.size()));
}

// Draws (bits + 7) / 8 octets with `fill`, shapes them and loads them into r.
template <class Fill>
int random_bits(MP_INT* r, int32_t bits, int twoTop, int odd, Fill fill) {
  if (bits < 1 || (twoTop != 0 && bits < 2)) return 0;
  const int32_t m = (bits + 7) / 8;
  if (m > kMaxOctets || (bits + 31) / 32 > r->capacity) return 0;
  // Zeroed: the pool mixes what the buffer held into its output.
  std::array<uint8_t, kMaxOctets> octets{};
  plat::WipeOnExit wipe(octets.data(), octets.size());
  feed_time();
  fill(octets.data(), m);

  const int t = (bits - 1) % 8;  // the top bit's place in the first octet
  const auto mask_above_t = static_cast<uint8_t>((2u << t) - 1);
  if (twoTop != 0 && t == 0) {
    octets[0] = 1;
    octets[1] |= 0x80;
  } else {
    octets[0] &= mask_above_t;
    octets[0] |= static_cast<uint8_t>(1u << t);
    if (twoTop != 0) octets[0] |= static_cast<uint8_t>(1u << (t - 1));
  }
  if (odd != 0) octets[static_cast<std::size_t>(m - 1)] |= 1;
  return MP_FromOctets(r, octets.data(), m);
}

}  // namespace

int MP_RandomBits(MP_INT* r, int32_t bits, int twoTop, int odd) {
  return random_bits(r, bits, twoTop, odd, RNG_PoolBytes);
}

int MP_RandomBitsFips186(MP_INT* r, int32_t bits, int twoTop, int odd) {
  return random_bits(r, bits, twoTop, odd,
                     [](uint8_t* out, int32_t n) { MP_RandomBytesFips186(out, n); });
}

int RNG_FillMPInt(MP_INT* r, int32_t n, uint32_t kind) {
  if (r == nullptr || n < 0 || n > kMaxOctets || (n + 3) / 4 > r->capacity) return 0;
  std::array<uint8_t, kMaxOctets> octets{};
  plat::WipeOnExit wipe(octets.data(), octets.size());
  RNG_GenerateBytes(octets.data(), n, kind);
  const int32_t words = (n + 3) / 4;
  for (int32_t i = 0; i < words; ++i) r->words[i] = plat::load_le32(octets.data() + 4 * i);
  r->sign = 0;
  r->used = words;
  while (r->used > 0 && r->words[r->used - 1] == 0) --r->used;
  return 1;
}
