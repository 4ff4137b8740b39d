// Block buffering, bit counts and length padding shared by the iterated hash
// functions. Internal to the digest cores; callers use the algorithm headers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plat/bytes.h"

namespace cipher {

// Adds the bits of `length` bytes to a 64-bit count kept as two words.
// Lengths of 2^29 bytes and more carry into the high word as well.
inline void add_bit_count(uint32_t& low, uint32_t& high, uint32_t length) {
  const uint64_t total = ((uint64_t{high} << 32) | low) + uint64_t{length} * 8;
  low = static_cast<uint32_t>(total);
  high = static_cast<uint32_t>(total >> 32);
}

// The same for a 128-bit count kept as four words, least significant first.
inline void add_bit_count(uint32_t (&count)[4], uint32_t length) {
  uint64_t carry = uint64_t{length} * 8;
  for (uint32_t& word : count) {
    carry += word;
    word = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
}

// Feeds `length` bytes to a hash whose partial block sits in `buffer` with
// `used` bytes in it. `compress(p, n)` takes n consecutive whole blocks at p;
// whole blocks of the input are compressed where they lie, without a copy.
// Afterwards the buffer holds the (used + length) mod BlockSize bytes left.
template <std::size_t BlockSize, class Compress>
void feed_blocks(uint8_t (&buffer)[BlockSize], std::size_t used, const uint8_t* data,
                 std::size_t length, Compress&& compress) {
  if (length == 0) return;
  if (used != 0) {
    const std::size_t take = std::min(BlockSize - used, length);
    std::memcpy(buffer + used, data, take);
    if (used + take < BlockSize) return;
    compress(static_cast<const uint8_t*>(buffer), std::size_t{1});
    data += take;
    length -= take;
  }
  const std::size_t blocks = length / BlockSize;
  if (blocks != 0) compress(data, blocks);
  const std::size_t rest = length % BlockSize;
  if (rest != 0) std::memcpy(buffer, data + blocks * BlockSize, rest);
}

// The closing blocks of the Merkle-Damgard padding: 0x80 after the `used`
// message bytes in the buffer, zeros, and `put_length(p)` writing the
// LengthBytes of the bit count at the end of the last block.
template <std::size_t BlockSize, std::size_t LengthBytes, class Compress, class PutLength>
void pad_and_compress(uint8_t (&buffer)[BlockSize], std::size_t used, Compress&& compress,
                      PutLength&& put_length) {
  constexpr std::size_t kLengthAt = BlockSize - LengthBytes;
  buffer[used++] = 0x80;
  if (used > kLengthAt) {
    std::memset(buffer + used, 0, BlockSize - used);
    compress(static_cast<const uint8_t*>(buffer), std::size_t{1});
    used = 0;
  }
  std::memset(buffer + used, 0, kLengthAt - used);
  put_length(buffer + kLengthAt);
  compress(static_cast<const uint8_t*>(buffer), std::size_t{1});
}

enum class LengthOrder { kBigEndian, kLittleEndian };

// Update and final of the hashes whose state has a two-word bit count
// (countLow, countHigh) and a byte buffer `block` of one block.
template <class Ctx, class Compress>
void update_md(Ctx* ctx, const uint8_t* data, uint32_t length, Compress&& compress) {
  const std::size_t used = (ctx->countLow >> 3) % sizeof(ctx->block);
  add_bit_count(ctx->countLow, ctx->countHigh, length);
  feed_blocks(ctx->block, used, data, length, compress);
}

template <LengthOrder Order, class Ctx, class Compress>
void final_md(Ctx* ctx, Compress&& compress) {
  const std::size_t used = (ctx->countLow >> 3) % sizeof(ctx->block);
  pad_and_compress<sizeof(ctx->block), 8>(ctx->block, used, compress, [ctx](uint8_t* p) {
    if constexpr (Order == LengthOrder::kBigEndian) {
      plat::store_be32(p, ctx->countHigh);
      plat::store_be32(p + 4, ctx->countLow);
    } else {
      plat::store_le32(p, ctx->countLow);
      plat::store_le32(p + 4, ctx->countHigh);
    }
  });
}

// The one-shot digest over a state on the stack.
template <class Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const uint8_t*, uint32_t),
          void (*Final)(Ctx*, uint8_t*)>
void digest_one_shot(uint8_t* out, const uint8_t* data, uint32_t length) {
  Ctx ctx;
  Init(&ctx);
  Update(&ctx, data, length);
  Final(&ctx, out);
}

}  // namespace cipher
