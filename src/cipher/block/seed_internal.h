// The SEED rounds and the block transform as the mode functions use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/block/block_modes_internal.h"
#include "cipher/block/gf256_internal.h"
#include "cipher/block/seed.h"

namespace cipher::seed {

namespace gf = cipher::gf256;
using WordTable = std::array<uint32_t, 256>;

// S1(x) = A1 * x^247 + 169 and S2(x) = A2 * x^251 + 56 in GF(2^8) modulo
// x^8 + x^6 + x^5 + x + 1; the matrices as the images of 1, 2, 4, ... 128.
inline constexpr gf::Table kS1 =
    gf::power_sbox(247, gf::kSeedPolynomial, {0x2c, 0xd0, 0x69, 0xc2, 0x41, 0x44, 0x58, 0xe2}, 169);
inline constexpr gf::Table kS2 =
    gf::power_sbox(251, gf::kSeedPolynomial, {0xd0, 0x2a, 0xe1, 0x2c, 0x21, 0x30, 0xa2, 0x6c}, 56);

// The G function's S-box and mask step folded into four word tables, one
// per input byte (SS0 for the least significant): byte j of SSk[x] is
// S(x) & m[(j + k) mod 4], with S1 for even k and S2 for odd k.
constexpr std::array<WordTable, 4> make_ss() {
  constexpr uint8_t kMasks[4] = {0xfc, 0xf3, 0xcf, 0x3f};
  std::array<WordTable, 4> ss{};
  for (int k = 0; k < 4; ++k) {
    for (unsigned x = 0; x < 256; ++x) {
      const uint8_t s = (k % 2 == 0 ? kS1 : kS2)[x];
      uint32_t w = 0;
      for (int j = 0; j < 4; ++j)
        w |= uint32_t{static_cast<uint8_t>(s & kMasks[(j + k) % 4])} << (8 * j);
      ss[k][x] = w;
    }
  }
  return ss;
}
inline constexpr std::array<WordTable, 4> kSS = make_ss();

inline uint32_t g(uint32_t x) {
  return kSS[0][x & 0xff] ^ kSS[1][(x >> 8) & 0xff] ^ kSS[2][(x >> 16) & 0xff] ^ kSS[3][x >> 24];
}

// One Feistel round: (l0, l1) ^= F(r0, r1) under the round keys k[0], k[1].
// r0 comes last out of the previous round, so the first G input takes it in
// with a single XOR.
inline void round(uint32_t& l0, uint32_t& l1, uint32_t r0, uint32_t r1, const uint32_t* k) {
  uint32_t c = r0 ^ k[0];
  uint32_t d = g(r0 ^ (r1 ^ k[0] ^ k[1]));
  c = g(c + d);
  d = g(d + c);
  c += d;
  l0 ^= c;
  l1 ^= d;
}

// SEED in one direction over a key schedule: the rounds run over the round
// keys forwards to encrypt and backwards to decrypt. The halves alternate
// instead of being swapped, and the output is R16 || L16.
class Core : public modes::Core128 {
 public:
  Core(const SEED_KEY_SCHEDULE& schedule, bool decrypt)
      : first_(schedule.roundKeys + (decrypt ? 30 : 0)), step_(decrypt ? -2 : 2) {}

  TK_CIPHER_INLINE State operator()(const State& s) const {
    uint32_t l0 = s.w0, l1 = s.w1, r0 = s.w2, r1 = s.w3;
    const uint32_t* k = first_;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i, k += 2 * step_) {
      round(l0, l1, r0, r1, k);
      round(r0, r1, l0, l1, k + step_);
    }
    return {r0, r1, l0, l1};
  }

  // Two independent blocks, interleaved.
  TK_CIPHER_INLINE void pair(State& a, State& b) const {
    uint32_t al0 = a.w0, al1 = a.w1, ar0 = a.w2, ar1 = a.w3;
    uint32_t bl0 = b.w0, bl1 = b.w1, br0 = b.w2, br1 = b.w3;
    const uint32_t* k = first_;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i, k += 2 * step_) {
      round(al0, al1, ar0, ar1, k);
      round(bl0, bl1, br0, br1, k);
      round(ar0, ar1, al0, al1, k + step_);
      round(br0, br1, bl0, bl1, k + step_);
    }
    a = {ar0, ar1, al0, al1};
    b = {br0, br1, bl0, bl1};
  }

 private:
  const uint32_t* first_;
  std::ptrdiff_t step_;
};

}  // namespace cipher::seed
