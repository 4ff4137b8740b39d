/*
 * Fills a span from the system's preferred random generator, in chunks that fit a ULONG. After
 * false, the buffer may be partly filled.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "plat/random.h"

namespace plat {

bool os_random(std::span<uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    done += chunk;
  }
  return true;
}

}  // namespace plat
