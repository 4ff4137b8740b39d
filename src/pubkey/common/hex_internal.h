// Constants written as hex text and turned into bytes when the program is
// built: the curves' published values, the built-in KCDSA domains.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pk::detail {

constexpr uint8_t hex_nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  throw "not a lowercase hex digit";  // stops the build when reached at compile time
}

// The bytes of a lowercase hex literal with an even number of digits.
template <std::size_t N>
consteval std::array<uint8_t, (N - 1) / 2> hex(const char (&text)[N]) {
  static_assert(N % 2 == 1, "an even number of hex digits");
  std::array<uint8_t, (N - 1) / 2> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(hex_nibble(text[2 * i]) << 4 | hex_nibble(text[2 * i + 1]));
  }
  return out;
}

}  // namespace pk::detail
