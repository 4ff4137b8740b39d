// ECB, CBC and full-block CFB/OFB for any block cipher core, with the three
// ways the ciphers of this library treat a trailing partial block. A partial
// block is always copied into a zeroed local block first, so no mode reads
// past the end of its input, whatever the direction.
//
// The modes work on the core's own state (machine words), loading each
// block once and chaining in registers; a core that can run two independent
// blocks at once gets them in pairs where the mode allows (ECB, CBC
// decryption).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plat/bytes.h"

// Cores mark their block transforms with this so that the mode loops keep
// the state in registers instead of passing it through memory per block.
#define TK_CIPHER_INLINE [[gnu::always_inline]] inline

namespace cipher::modes {

// A block transform as the modes use it.
template <class C>
concept BlockCore = requires(const C& core, const typename C::State& s, const uint8_t* in,
                             uint8_t* out) {
  { C::kBlockSize } -> std::convertible_to<std::size_t>;
  { C::load(in) } -> std::same_as<typename C::State>;
  C::store(out, s);
  { core(s) } -> std::same_as<typename C::State>;
  { s ^ s } -> std::same_as<typename C::State>;
};

// A core that also transforms two independent blocks in one interleaved run.
template <class C>
concept PairCore = BlockCore<C> && requires(const C& core, typename C::State& s) {
  core.pair(s, s);
};

// The state of the 128-bit cores: the block as four big-endian words.
struct Words128 {
  uint32_t w0, w1, w2, w3;

  static Words128 load(const uint8_t* p) {
    return {plat::load_be32(p), plat::load_be32(p + 4), plat::load_be32(p + 8),
            plat::load_be32(p + 12)};
  }
  static void store(uint8_t* p, const Words128& s) {
    plat::store_be32(p, s.w0);
    plat::store_be32(p + 4, s.w1);
    plat::store_be32(p + 8, s.w2);
    plat::store_be32(p + 12, s.w3);
  }
  friend Words128 operator^(const Words128& a, const Words128& b) {
    return {a.w0 ^ b.w0, a.w1 ^ b.w1, a.w2 ^ b.w2, a.w3 ^ b.w3};
  }
};

// What every 128-bit core shares: block size, state and byte conversions.
struct Core128 {
  static constexpr std::size_t kBlockSize = 16;
  using State = Words128;

  static State load(const uint8_t* p) { return State::load(p); }
  static void store(uint8_t* p, const State& s) { State::store(p, s); }
};

enum class Tail {
  kWhole,     // zero-extend, process, write a whole block (encryption)
  kTruncate,  // zero-extend, process, write only the data bytes (decryption)
  kSkip,      // leave the bytes unread and unwritten
};

// Runs step(block_in, block_out) over a zeroed block holding the r bytes at
// in, and writes the block or its first r bytes to out.
template <std::size_t N, class Step>
void tail_block(const uint8_t* in, uint8_t* out, std::size_t r, Tail tail, Step&& step) {
  if (r == 0 || tail == Tail::kSkip) return;
  uint8_t b[N] = {};
  std::memcpy(b, in, r);
  step(b, b);
  std::memcpy(out, b, tail == Tail::kWhole ? N : r);
}

template <BlockCore C>
void ecb(const C& core, const uint8_t* in, uint8_t* out, std::size_t length, Tail tail) {
  constexpr std::size_t N = C::kBlockSize;
  const std::size_t whole = length - length % N;
  std::size_t i = 0;
  if constexpr (PairCore<C>) {
    for (; i + 2 * N <= whole; i += 2 * N) {
      typename C::State a = C::load(in + i), b = C::load(in + i + N);
      core.pair(a, b);
      C::store(out + i, a);
      C::store(out + i + N, b);
    }
  }
  auto step = [&core](const uint8_t* p, uint8_t* q) { C::store(q, core(C::load(p))); };
  for (; i < whole; i += N) step(in + i, out + i);
  tail_block<N>(in + whole, out + whole, length - whole, tail, step);
}

// CBC encryption; chain holds the IV on entry and the last ciphertext block
// on return (a zero-extended partial block counts as a whole one).
template <BlockCore C>
void cbc_encrypt(const C& core, const uint8_t* in, uint8_t* out, std::size_t length,
                 typename C::State& chain, Tail tail) {
  constexpr std::size_t N = C::kBlockSize;
  typename C::State v = chain;  // a local, which the output bytes cannot alias
  auto step = [&core, &v](const uint8_t* p, uint8_t* c) {
    v = core(C::load(p) ^ v);
    C::store(c, v);
  };
  const std::size_t whole = length - length % N;
  for (std::size_t i = 0; i < whole; i += N) step(in + i, out + i);
  tail_block<N>(in + whole, out + whole, length - whole, tail, step);
  chain = v;
}

// CBC decryption; chain holds the IV on entry and the last ciphertext block
// on return (for a partial block, its zero-extended form). in may equal out.
template <BlockCore C>
void cbc_decrypt(const C& core, const uint8_t* in, uint8_t* out, std::size_t length,
                 typename C::State& chain, Tail tail) {
  constexpr std::size_t N = C::kBlockSize;
  const std::size_t whole = length - length % N;
  typename C::State v = chain;
  std::size_t i = 0;
  if constexpr (PairCore<C>) {
    for (; i + 2 * N <= whole; i += 2 * N) {
      const typename C::State x0 = C::load(in + i), x1 = C::load(in + i + N);
      typename C::State a = x0, b = x1;
      core.pair(a, b);
      C::store(out + i, a ^ v);
      C::store(out + i + N, b ^ x0);
      v = x1;
    }
  }
  auto step = [&core, &v](const uint8_t* c, uint8_t* p) {
    const typename C::State x = C::load(c);
    C::store(p, core(x) ^ v);
    v = x;
  };
  for (; i < whole; i += N) step(in + i, out + i);
  tail_block<N>(in + whole, out + whole, length - whole, tail, step);
  chain = v;
}

// What full-block CFB and OFB feed back into the register.
enum class Feedback {
  kOutput,     // CFB encryption: the ciphertext written
  kInput,      // CFB decryption: the ciphertext read
  kKeyStream,  // OFB: the encrypted register
};

// Full-block CFB or OFB over the whole blocks of length; the bytes after
// them are left alone. encrypt is the core in the encrypt direction.
template <BlockCore C>
void feedback_blocks(const C& encrypt, const uint8_t* in, uint8_t* out, std::size_t length,
                     typename C::State& reg, Feedback feedback) {
  constexpr std::size_t N = C::kBlockSize;
  typename C::State r = reg;
  for (std::size_t i = 0; i + N <= length; i += N) {
    const typename C::State k = encrypt(r);
    const typename C::State x = C::load(in + i);
    const typename C::State y = x ^ k;
    C::store(out + i, y);
    r = feedback == Feedback::kOutput ? y : feedback == Feedback::kInput ? x : k;
  }
  reg = r;
}

}  // namespace cipher::modes
