// Padding randomness, from the cipher library's generators.
#include "cipher/random/rng.h"
#include "pubkey/rsa/rsa_ops_internal.h"

namespace rsa::detail {

using PaddingHook = void (*)(std::span<uint8_t> out);

// No header of the library declares this: only the test support sets it,
// to replay the random octets of published vectors.
PaddingHook g_paddingHook = nullptr;

void draw_padding(std::span<uint8_t> out, PaddingSource source) {
  if (out.empty()) return;
  if (g_paddingHook != nullptr) {
    g_paddingHook(out);
  } else if (source == PaddingSource::kPool) {
    RNG_PoolBytes(out.data(), static_cast<int32_t>(out.size()));
  } else {
    RNG_GenerateBytes(out.data(), static_cast<int32_t>(out.size()), 1);
  }
}

}  // namespace rsa::detail
