#include "foundation/facade/padding_internal.h"

namespace facade {

void pad(SecretBytes& data, std::size_t blockSize) {
  const std::size_t n = blockSize - data.size() % blockSize;
  data.insert(data.end(), n, static_cast<uint8_t>(n));
}

std::optional<std::size_t> unpadded_length(std::span<const uint8_t> data, std::size_t blockSize) {
  if (data.empty() || data.size() % blockSize != 0) return std::nullopt;
  const std::span<const uint8_t> last = data.last(blockSize);
  const std::size_t n = last[blockSize - 1];
  std::size_t bad = static_cast<std::size_t>(n == 0) | static_cast<std::size_t>(n > blockSize);
  for (std::size_t i = 0; i < blockSize; ++i) {
    const auto inPad = static_cast<std::size_t>(blockSize - i <= n);
    bad |= inPad & static_cast<std::size_t>(last[i] != n);
  }
  if (bad != 0) return std::nullopt;
  return data.size() - n;
}

}  // namespace facade
