/*
 * Appends block padding whose bytes state their own count, and works out how much data is left
 * once that padding is taken off.
 */
#include "foundation/facade/padding.h"

#include "cipher/block64/padded.h"
#include "foundation/facade/secret_bytes_internal.h"

namespace facade {

void pad(SecretBytes& data, std::size_t blockSize) {
  // With 8-byte blocks, 13 bytes gain 3 and 16 bytes gain 8; n is never 0.
  const std::size_t n = blockSize - data.size() % blockSize;
  data.insert(data.end(), n, static_cast<uint8_t>(n));
}

std::optional<std::size_t> unpadded_length(std::span<const uint8_t> data, std::size_t blockSize) {
  if (data.empty() || data.size() % blockSize != 0) return std::nullopt;
  const std::optional<uint32_t> kept = cipher::block64::unpadded_block_length(data.last(blockSize));
  if (!kept) return std::nullopt;
  // For 24 bytes in 8-byte blocks with 5 kept in the last, this gives 21.
  return data.size() - blockSize + *kept;
}

}  // namespace facade
