// ECB and CBC over byte buffers for any block cipher, with the three ways the
// ciphers of this library treat a trailing partial block. A partial block is
// always copied into a zeroed local block first, so no mode reads past the
// end of its input, whatever the direction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cipher::modes {

enum class Tail {
  kWhole,     // zero-extend, process, write a whole block (encryption)
  kTruncate,  // zero-extend, process, write only the data bytes (decryption)
  kSkip,      // leave the bytes unread and unwritten
};

template <std::size_t N>
using Block = std::array<uint8_t, N>;

template <std::size_t N>
inline void xor_into(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
  for (std::size_t i = 0; i < N; ++i) dst[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

// Runs step(in_block, out_block) over every whole block, then over a
// zero-extended copy of the trailing partial block as the tail rule says.
// step must allow in_block == out_block.
template <std::size_t N, class Step>
inline void blockwise(const uint8_t* in, uint8_t* out, std::size_t length, Tail tail, Step&& step) {
  const std::size_t whole = length - length % N;
  for (std::size_t i = 0; i < whole; i += N) step(in + i, out + i);
  const std::size_t r = length - whole;
  if (r == 0 || tail == Tail::kSkip) return;
  Block<N> b{};
  std::memcpy(b.data(), in + whole, r);
  step(b.data(), b.data());
  std::memcpy(out + whole, b.data(), tail == Tail::kWhole ? N : r);
}

// block(in, out) transforms one block; in and out may be equal.
template <std::size_t N, class BlockFn>
inline void ecb(const uint8_t* in, uint8_t* out, std::size_t length, Tail tail, BlockFn&& block) {
  blockwise<N>(in, out, length, tail, block);
}

// CBC encryption; chain holds the IV on entry and the last ciphertext block
// on return (a zero-extended partial block counts as a whole one).
template <std::size_t N, class BlockFn>
inline void cbc_encrypt(const uint8_t* in, uint8_t* out, std::size_t length, Block<N>& chain,
                        Tail tail, BlockFn&& encrypt) {
  blockwise<N>(in, out, length, tail, [&](const uint8_t* p, uint8_t* c) {
    xor_into<N>(chain.data(), chain.data(), p);
    encrypt(chain.data(), chain.data());
    std::memcpy(c, chain.data(), N);
  });
}

// CBC decryption; chain holds the IV on entry and the last ciphertext block
// on return (for a partial block, its zero-extended form). in may equal out.
template <std::size_t N, class BlockFn>
inline void cbc_decrypt(const uint8_t* in, uint8_t* out, std::size_t length, Block<N>& chain,
                        Tail tail, BlockFn&& decrypt) {
  blockwise<N>(in, out, length, tail, [&](const uint8_t* c, uint8_t* p) {
    Block<N> x;
    std::memcpy(x.data(), c, N);
    Block<N> d;
    decrypt(x.data(), d.data());
    xor_into<N>(p, d.data(), chain.data());
    chain = x;
  });
}

}  // namespace cipher::modes
