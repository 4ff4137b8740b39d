// Carry-less products of polynomials over GF(2) of degree below 192, held
// as three 64-bit words, for the arithmetic of GF(2^163). Field elements
// under a secret scalar's walk pass through here, so neither way of
// computing them branches on the operands or reads memory at an address
// they choose: the processor's carry-less multiplication where it has one
// (chosen at run time), else integer multiplications on operands whose
// bits are spread apart so that no carry reaches a bit that is kept.
#pragma once

#include <cstdint>

#include "plat/cpu.h"

namespace ec::detail {

// r[0..5] = a x b over GF(2), both of three words: a Karatsuba split into
// six products of single words.
template <class Word>
inline void karatsuba3(uint64_t r[6], const uint64_t a[3], const uint64_t b[3]) {
  uint64_t p00[2], p11[2], p22[2], p01[2], p02[2], p12[2];
  Word::mul(p00, a[0], b[0]);
  Word::mul(p11, a[1], b[1]);
  Word::mul(p22, a[2], b[2]);
  Word::mul(p01, a[0] ^ a[1], b[0] ^ b[1]);
  Word::mul(p02, a[0] ^ a[2], b[0] ^ b[2]);
  Word::mul(p12, a[1] ^ a[2], b[1] ^ b[2]);
  // The terms at words 1, 2 and 3, each two words wide.
  const uint64_t c1[2] = {p01[0] ^ p00[0] ^ p11[0], p01[1] ^ p00[1] ^ p11[1]};
  const uint64_t c2[2] = {p02[0] ^ p00[0] ^ p22[0] ^ p11[0], p02[1] ^ p00[1] ^ p22[1] ^ p11[1]};
  const uint64_t c3[2] = {p12[0] ^ p11[0] ^ p22[0], p12[1] ^ p11[1] ^ p22[1]};
  r[0] = p00[0];
  r[1] = p00[1] ^ c1[0];
  r[2] = c1[1] ^ c2[0];
  r[3] = c2[1] ^ c3[0];
  r[4] = c3[1] ^ p22[0];
  r[5] = p22[1];
}

// The portable word product. Of x and y, the bits in each class modulo 4
// are multiplied as integers: with at most eight bits a class in 32 bits,
// every place of a product sums at most eight terms, which fits in the four
// bits up to the next place of the class, so the bit kept at each place is
// the parity of its terms: their sum over GF(2).
struct PortableClmulWord {
  static constexpr uint64_t bmul32(uint32_t x, uint32_t y) {
    constexpr uint32_t kClass = 0x11111111u;
    const uint64_t x0 = x & kClass, x1 = x & (kClass << 1), x2 = x & (kClass << 2),
                   x3 = x & (kClass << 3);
    const uint64_t y0 = y & kClass, y1 = y & (kClass << 1), y2 = y & (kClass << 2),
                   y3 = y & (kClass << 3);
    constexpr uint64_t kPlaces = 0x1111111111111111u;
    const uint64_t z0 = ((x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1)) & kPlaces;
    const uint64_t z1 = ((x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2)) & (kPlaces << 1);
    const uint64_t z2 = ((x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3)) & (kPlaces << 2);
    const uint64_t z3 = ((x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0)) & (kPlaces << 3);
    return z0 | z1 | z2 | z3;
  }

  // r[0..1] = x y, from three 32-bit products (Karatsuba).
  static constexpr void mul(uint64_t r[2], uint64_t x, uint64_t y) {
    const auto x0 = static_cast<uint32_t>(x), x1 = static_cast<uint32_t>(x >> 32);
    const auto y0 = static_cast<uint32_t>(y), y1 = static_cast<uint32_t>(y >> 32);
    const uint64_t lo = bmul32(x0, y0);
    const uint64_t hi = bmul32(x1, y1);
    const uint64_t mid = bmul32(x0 ^ x1, y0 ^ y1) ^ lo ^ hi;
    r[0] = lo ^ (mid << 32);
    r[1] = hi ^ (mid >> 32);
  }
};

struct PortableClmul {
  static void mul(uint64_t r[6], const uint64_t a[3], const uint64_t b[3]) {
    karatsuba3<PortableClmulWord>(r, a, b);
  }
};

#if TK_X86_CLMUL_PATH
// PCLMULQDQ; defined in its own file with the instruction set enabled for
// that function alone.
struct X86Clmul {
  static void mul(uint64_t r[6], const uint64_t a[3], const uint64_t b[3]);
};

inline bool x86_clmul_usable() { return plat::cpu_has(plat::kCpuPclmul); }
#endif

}  // namespace ec::detail
