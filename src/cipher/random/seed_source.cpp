#include "cipher/random/seed_source.h"

#include <cstdlib>

#include "plat/random.h"

namespace cipher::random {

namespace detail {

// No header of the library declares this: only the test support, which
// makes the generators deterministic, replaces the operating system here.
SeedSource g_seedSource = &plat::os_random;

}  // namespace detail

void draw_seed(std::span<uint8_t> out) noexcept {
  if (!detail::g_seedSource(out)) std::abort();
}

}  // namespace cipher::random
