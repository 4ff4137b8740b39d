/*
 * Feeds the library's range draws from a hash stream. The constructor stores the seed, restarts
 * the counter and installs the hook; the destructor takes the hook out. All three are shared by
 * the whole process, so two live objects would disturb each other: the second restarts the stream,
 * and the first to go unhooks both.
 */
#include "deterministic_nonce.h"

#include <array>

#include "cipher/digest/sha256.h"
#include "pubkey/mp/mp_int.h"

// The library's hook, which no library header declares.
namespace prime::detail {
extern int (*g_rangeHook)(MP_INT* r, const MP_INT* n);
}  // namespace prime::detail

namespace pki_tool {

namespace {

std::vector<uint8_t> g_seed;
uint32_t g_counter = 0;

// SHA-256(seed || counter) blocks, as many as `out` needs.
void next_bytes(std::span<uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    std::vector<uint8_t> input = g_seed;
    for (int shift = 24; shift >= 0; shift -= 8)
      input.push_back(static_cast<uint8_t>(g_counter >> shift));
    ++g_counter;
    std::array<uint8_t, SHA256_DIGEST_SIZE> block{};
    uint32_t length = 0;
    SHA256_Digest(block.data(), &length, input.data(), static_cast<uint32_t>(input.size()));
    // Bytes left over in a block are dropped, so each draw starts on a fresh counter value.
    for (std::size_t i = 0; i < length && done < out.size(); ++i) out[done++] = block[i];
  }
}

int seeded_range(MP_INT* r, const MP_INT* n) {
  const int32_t bits = MP_BitLength(n);
  const auto octets = static_cast<std::size_t>((bits + 7) / 8);
  // Clears the bits above n's top bit: 255 bits give 32 octets and a mask of 0x7F, so about half
  // the candidates or more pass.
  const auto top_mask =
      static_cast<uint8_t>(0xFFu >> (8 * octets - static_cast<std::size_t>(bits)));
  std::vector<uint8_t> candidate(octets);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    next_bytes(candidate);
    candidate[0] &= top_mask;
    if (MP_FromOctets(r, candidate.data(), static_cast<int32_t>(candidate.size())) != 1) return 0;
    if (MP_BitLength(r) != 0 && MP_CompareMagnitude(r, n) < 0) return 1;
  }
  return 0;
}

}  // namespace

SeededNonces::SeededNonces(std::span<const uint8_t> seed) {
  g_seed.assign(seed.begin(), seed.end());
  g_counter = 0;
  prime::detail::g_rangeHook = seeded_range;
}

SeededNonces::~SeededNonces() { prime::detail::g_rangeHook = nullptr; }

}  // namespace pki_tool
