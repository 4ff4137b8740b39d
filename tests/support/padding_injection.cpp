#include "support/padding_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>

// The library's hook, which no library header declares.
namespace rsa::detail {
extern void (*g_paddingHook)(std::span<uint8_t> out);
}  // namespace rsa::detail

namespace tk_test {

namespace {

Bytes g_octets;
std::size_t g_next = 0;

void replay(std::span<uint8_t> out) {
  const std::size_t n = std::min(out.size(), g_octets.size() - g_next);
  std::copy_n(g_octets.begin() + static_cast<std::ptrdiff_t>(g_next), n, out.begin());
  g_next += n;
  if (n < out.size()) {
    ADD_FAILURE() << "padding asked for " << out.size() << " octets, " << n << " left";
    // Nonzero, so that a v1.5 padding string does not draw for ever.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), uint8_t{0xA5});
  }
}

}  // namespace

ScopedPaddingOctets::ScopedPaddingOctets(Bytes octets) {
  g_octets = std::move(octets);
  g_next = 0;
  rsa::detail::g_paddingHook = replay;
}

ScopedPaddingOctets::~ScopedPaddingOctets() { rsa::detail::g_paddingHook = nullptr; }

std::size_t ScopedPaddingOctets::remaining() const { return g_octets.size() - g_next; }

}  // namespace tk_test
