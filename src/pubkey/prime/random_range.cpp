// Uniform draws from [1, n - 1] by rejection.
#include <algorithm>
#include <array>

#include "cipher/random/rng.h"
#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/prime/random_int.h"
#include "pubkey/prime/random_range_internal.h"

namespace prime::detail {

RangeSource g_rangeSource = nullptr;

namespace {

constexpr int32_t kMaxWords = MP_MAX_WORK_WORDS;

// Big-endian octets into `words` little-endian words, every octet moved
// the same way.
void octets_to_words(uint32_t* out, int32_t words, const uint8_t* octets, int32_t m) {
  std::fill(out, out + words, 0u);
  for (int32_t i = 0; i < m; ++i) {
    const int32_t place = m - 1 - i;  // octets above the least significant
    out[place / 4] |= static_cast<uint32_t>(octets[i]) << (8 * (place % 4));
  }
}

}  // namespace

bool random_below(uint32_t* out, int32_t words, const MP_INT* n) {
  const mp::detail::View nv = mp::detail::view(n);
  const int32_t bits = MP_BitLength(n);
  if (bits < 2 || nv.sign != 0 || nv.n > words || words > kMaxWords) return false;
  if (g_rangeSource != nullptr) return g_rangeSource(out, words, n) != 0;

  std::array<uint32_t, kMaxWords> bound{}, scratch{};
  std::copy(nv.w, nv.w + nv.n, bound.begin());
  const int32_t m = (bits + 7) / 8;
  // Bits of the first octet above n's top bit are cleared, so that each
  // draw lands in [0, 2^bits) and is accepted with probability above 1/2
  // (for n >= 3).
  const auto top_mask = static_cast<uint8_t>(0xFFu >> (8 * m - bits));
  // Zeroed: the pool mixes what the buffer held into its output.
  std::array<uint8_t, 4 * kMaxWords> octets{};
  plat::WipeOnExit wipe_octets(octets.data(), octets.size());
  plat::WipeOnExit wipe_scratch(scratch.data(), sizeof(scratch));
  const auto count = static_cast<std::size_t>(words);
  for (;;) {
    RNG_PoolBytes(octets.data(), m);
    octets[0] &= top_mask;
    octets_to_words(out, words, octets.data(), m);
    // In range: below n (the difference borrows) and not zero.
    const uint32_t below = mp::detail::sub_n(scratch.data(), out, bound.data(), count);
    const uint32_t accepted = pk::ct::mask_of_bit<uint32_t>(below) & ~pk::ct::is_zero_n(out, count);
    if (pk::ct::value_barrier(accepted) != 0) return true;
  }
}

}  // namespace prime::detail

int MP_RandomRange(MP_INT* r, const MP_INT* n) {
  const int32_t bits = MP_BitLength(n);
  if (bits < 2 || n->sign != 0 || (bits + 31) / 32 > r->capacity || bits > 32 * MP_MAX_WORK_WORDS)
    return 0;
  const int32_t words = (bits + 31) / 32;
  std::array<uint32_t, MP_MAX_WORK_WORDS> v{};
  plat::WipeOnExit wipe(v.data(), sizeof(v));
  if (!prime::detail::random_below(v.data(), words, n)) return 0;
  return mp::detail::store_secret(r, v.data(), words);
}
