// Uniform draws from [1, n - 1] by rejection.
#include <array>

#include "cipher/random/rng.h"
#include "plat/secure.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/prime/random_int.h"

namespace prime::detail {

using RangeHook = int (*)(MP_INT* r, const MP_INT* n);

// No header of the library declares this: only the test support sets it,
// to replay the nonces of published signature vectors.
RangeHook g_rangeHook = nullptr;

}  // namespace prime::detail

namespace {

constexpr int32_t kMaxOctets = MP_MAX_WORK_WORDS * 4;

bool in_range(const MP_INT* v, const MP_INT* n) {
  return MP_BitLength(v) != 0 && MP_CompareMagnitude(v, n) < 0;
}

}  // namespace

int MP_RandomRange(MP_INT* r, const MP_INT* n) {
  const int32_t bits = MP_BitLength(n);
  if (bits < 2 || n->sign != 0 || (bits + 31) / 32 > r->capacity || bits > 8 * kMaxOctets) return 0;
  if (prime::detail::g_rangeHook != nullptr) return prime::detail::g_rangeHook(r, n);

  const int32_t m = (bits + 7) / 8;
  // Bits of the first octet above n's top bit are cleared, so that each
  // draw lands in [0, 2^bits) and is accepted with probability above 1/2
  // (for n >= 3).
  const auto top_mask = static_cast<uint8_t>(0xFFu >> (8 * m - bits));
  // Zeroed: the pool mixes what the buffer held into its output.
  std::array<uint8_t, kMaxOctets> octets{};
  plat::WipeOnExit wipe(octets.data(), octets.size());
  mp::detail::WorkInt v;
  do {
    RNG_PoolBytes(octets.data(), m);
    octets[0] &= top_mask;
    MP_FromOctets(v, octets.data(), m);
  } while (!in_range(v, n));
  return MP_Copy(r, v);
}
