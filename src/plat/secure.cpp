#include "plat/secure.h"

#include <cstring>

namespace plat {

namespace {
// Calling memset through a volatile pointer keeps the compiler from proving
// the store dead, on every toolchain, without platform-specific calls.
void* (*volatile g_memset)(void*, int, std::size_t) = std::memset;
}  // namespace

void secure_wipe(void* p, std::size_t n) noexcept {
  if (p != nullptr && n != 0) g_memset(p, 0, n);
}

bool ct_equal(std::span<const uint8_t> a, std::span<const uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

}  // namespace plat
