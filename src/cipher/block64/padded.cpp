#include "cipher/block64/padded.h"

namespace cipher::block64 {

std::optional<uint32_t> unpadded_block_length(std::span<const uint8_t> block) {
  // Every byte is looked at whatever the pad value, so that a padding check
  // answers in the same time for every wrong key or forged block.
  const auto size = static_cast<uint32_t>(block.size());
  if (size == 0) return std::nullopt;
  const uint32_t n = block[size - 1];
  uint32_t bad = static_cast<uint32_t>(n == 0) | static_cast<uint32_t>(n > size);
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t inPad = static_cast<uint32_t>(size - i <= n);
    bad |= inPad & static_cast<uint32_t>(block[i] != n);
  }
  if (bad != 0) return std::nullopt;
  return size - n;
}

}  // namespace cipher::block64
