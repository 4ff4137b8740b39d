// The EC-KCDSA value generator: XSEED, XVAL and G over HAS-160.
#include <algorithm>
#include <array>

#include "cipher/digest/has160.h"
#include "plat/secure.h"
#include "pubkey/ec/eckcdsa.h"
#include "pubkey/ec/eckcdsa_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/prime/random_int.h"

using mp::detail::WorkInt;

namespace {

constexpr int32_t kSeedBits = 165;
// G(XVAL, 2u) of at most 2 x 163 bits: three HAS-160 blocks.
constexpr int32_t kMaxBlocks = 3;
constexpr int32_t kBlockBits = 8 * HAS160_DIGEST_SIZE;
// XVAL (165 bits) or a seed key: the input octets G takes.
constexpr std::size_t kMaxInput = 64;

int32_t u_of(EC_CURVE_ID curve) {
  return curve == EC_SECT163K1 || curve == EC_C2PNB163V1 ? 163 : 161;
}

// Words of G's output: three blocks of five.
constexpr int32_t kOutputWords = kMaxBlocks * HAS160_DIGEST_SIZE / 4;

// w = G(input, bits) as kOutputWords little-endian words: block i =
// HAS-160(input || i) as the bits 160 i and up, the whole cut to `bits`
// bits. Fixed work for a given size: the value is secret.
bool g_function(std::span<const uint8_t> input, int32_t bits, uint32_t* w) {
  const int32_t blocks = (bits + kBlockBits - 1) / kBlockBits;
  if (blocks > kMaxBlocks || input.size() >= kMaxInput) return false;
  std::array<uint8_t, kMaxInput> message{};
  std::array<uint8_t, HAS160_DIGEST_SIZE> out{};
  plat::WipeOnExit wipe_message(message.data(), message.size());
  plat::WipeOnExit wipe_out(out.data(), out.size());
  std::copy(input.begin(), input.end(), message.begin());
  std::fill(w, w + kOutputWords, 0u);
  for (int32_t i = 0; i < blocks; ++i) {
    message[input.size()] = static_cast<uint8_t>(i);
    HAS160_Digest(out.data(), message.data(), static_cast<uint32_t>(input.size() + 1));
    // Block i, big-endian, is the words 5i to 5i + 4.
    for (std::size_t j = 0; j < out.size(); ++j) {
      const std::size_t place = out.size() - 1 - j + static_cast<std::size_t>(i) * out.size();
      w[place / 4] |= static_cast<uint32_t>(out[j]) << (8 * (place % 4));
    }
  }
  for (int32_t i = 0; i < kOutputWords; ++i) {
    const int32_t low = 32 * i;  // bits of word i at or above `bits` are cut
    const int32_t keep = std::clamp(bits - low, int32_t{0}, int32_t{32});
    w[i] &= keep == 32 ? ~0u : (1u << keep) - 1;
  }
  return true;
}

// The minimal big-endian octets of v into buffer; their span.
std::span<const uint8_t> octets_of(const MP_INT* v, std::array<uint8_t, kMaxInput>& buffer) {
  return {buffer.data(), static_cast<std::size_t>(MP_ToOctets(buffer.data(), v))};
}

}  // namespace

namespace ec::detail {

bool kcdsa_value(EC_CURVE_ID curve, const MP_INT* xseed, std::span<const uint8_t> seedKey,
                 const MP_INT* n, MP_INT* value) {
  WorkInt xval;
  std::array<uint8_t, kMaxInput> buffer{};
  std::array<uint32_t, kOutputWords> w{};
  plat::WipeOnExit wipe(buffer.data(), buffer.size());
  plat::WipeOnExit wipe_w(w.data(), sizeof(w));
  if (MP_Copy(xval, xseed) == 0) return false;
  if (!seedKey.empty()) {
    WorkInt g;
    if (!g_function(seedKey, kSeedBits, w.data()) ||
        mp::detail::store_secret(g, w.data(), kOutputWords) == 0 || MP_Add(xval, xval, g) == 0)
      return false;
  }
  MP_TruncateBits(xval, kSeedBits);
  if (!g_function(octets_of(xval, buffer), 2 * u_of(curve), w.data())) return false;
  mp::detail::OddModulus zn(n);
  if (!zn.ok()) {  // not a curve's order (those are odd primes): the plain remainder
    WorkInt whole;
    return mp::detail::store_secret(whole, w.data(), kOutputWords) != 0 &&
           MP_Mod(value, whole, n) != 0;
  }
  mp::detail::OddModulus::Value v;
  zn.load_words(v, w.data(), kOutputWords);
  return zn.store(value, v);
}

}  // namespace ec::detail

int ECKCDSA_GeneratePrivateValue(EC_CURVE_ID curve, uint8_t* out, uint8_t* outLength,
                                 const uint8_t* seedKey, int32_t seedKeyLength,
                                 const uint8_t* order, uint8_t orderLength) {
  WorkInt n, xseed, value;
  if (out == nullptr || outLength == nullptr || order == nullptr || seedKeyLength < 0 ||
      (seedKey == nullptr && seedKeyLength != 0) ||
      static_cast<std::size_t>(seedKeyLength) >= kMaxInput ||
      MP_FromOctets(n, order, orderLength) == 0 || MP_BitLength(n) < 2) {
    return 0;
  }
  const std::span<const uint8_t> key(seedKey, static_cast<std::size_t>(seedKeyLength));
  do {
    if (MP_RandomBits(xseed, kSeedBits, 1, 1) == 0 ||
        !ec::detail::kcdsa_value(curve, xseed, key, n, value))
      return 0;
  } while (MP_BitLength(value) == 0);
  *outLength = static_cast<uint8_t>(MP_ToOctets(out, value));
  return 1;
}
