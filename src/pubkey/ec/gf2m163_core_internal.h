// GF(2^163) in polynomial basis on three 64-bit words: the arithmetic that
// every binary curve of the library runs on. The reduction polynomial is a
// template argument (its exponents below 163), so each curve's inner loops
// are compiled for its own polynomial.
//
// Elements are kept reduced: degree below 163, bits 35 to 63 of word 2 zero.
// Products come from the carry-less multiplications of gf2m_clmul, squares
// from spreading the bits apart, inverses from Itoh and Tsujii's chain of
// squarings: no branch on an element and no memory read at an address an
// element chooses, so the arithmetic takes the same time for every value.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "pubkey/ec/gf2m_clmul_internal.h"

namespace ec::detail {

// An element: three words, least significant first. Addition is ^.
struct Fe {
  std::array<uint64_t, 3> w{};

  constexpr uint64_t& operator[](std::size_t i) { return w[i]; }
  constexpr const uint64_t& operator[](std::size_t i) const { return w[i]; }
  friend constexpr Fe operator^(const Fe& a, const Fe& b) {
    return {a[0] ^ b[0], a[1] ^ b[1], a[2] ^ b[2]};
  }
  friend constexpr bool operator==(const Fe& a, const Fe& b) = default;
};

inline constexpr int kDegree = 163;
// Bits of word 2 in use: 163 - 128.
inline constexpr int kTopBits = 35;
inline constexpr uint64_t kTopMask = (uint64_t{1} << kTopBits) - 1;

constexpr bool is_zero(const Fe& a) { return (a[0] | a[1] | a[2]) == 0; }
constexpr Fe fe_one() { return {1, 0, 0}; }

// Bit i of w moved to bit 2i: the square of a polynomial of degree below
// 32. Shifts and masks only, no table: squares of secret values leave no
// trace in the memory accesses.
constexpr uint64_t spread32(uint32_t w) {
  uint64_t x = w;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFu;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFu;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Fu;
  x = (x | (x << 2)) & 0x3333333333333333u;
  x = (x | (x << 1)) & 0x5555555555555555u;
  return x;
}

// The field for f = z^163 + the sum of z^k over K (K includes 0), with the
// carry-less products of Clmul.
template <class Clmul, int... K>
struct Gf163 {
  static_assert(((K >= 0 && K <= 28) && ...), "the folds below assume low exponents");

  // c[0..5] (degree below 384) reduced modulo f. Word i >= 3 stands for
  // z^(64i) = z^(64(i-3) + 29) z^163, so it folds back 163 places onto words
  // i-3 and i-2; what then stands above bit 163 in word 2 folds onto word 0.
  static constexpr Fe reduce(uint64_t c[6]) {
    for (int i = 5; i >= 3; --i) {
      const uint64_t t = c[i];
      ((c[i - 3] ^= t << (29 + K)), ...);
      ((c[i - 2] ^= t >> (35 - K)), ...);
    }
    const uint64_t t = c[2] >> kTopBits;
    ((c[0] ^= t << K), ...);
    return {c[0], c[1], c[2] & kTopMask};
  }

  static Fe mul(const Fe& a, const Fe& b) {
    uint64_t c[6];
    Clmul::mul(c, a.w.data(), b.w.data());
    return reduce(c);
  }

  static constexpr Fe sqr(const Fe& a) {
    uint64_t c[6];
    for (int i = 0; i < 3; ++i) {
      c[2 * i] = spread32(static_cast<uint32_t>(a[static_cast<std::size_t>(i)]));
      c[2 * i + 1] = spread32(static_cast<uint32_t>(a[static_cast<std::size_t>(i)] >> 32));
    }
    return reduce(c);
  }

  // a^(2^n).
  static Fe sqr_n(Fe a, int n) {
    for (int i = 0; i < n; ++i) a = sqr(a);
    return a;
  }

  // a^-1 = a^(2^163 - 2) for nonzero a (zero gives zero). With
  // b(k) = a^(2^k - 1), b(i + j) = b(i)^(2^j) b(j); the chain
  // 1, 2, 4, 5, 10, 20, 40, 80, 81, 162 reaches b(162) in nine products.
  static Fe inv(const Fe& a) {
    const Fe b2 = mul(sqr(a), a);
    const Fe b4 = mul(sqr_n(b2, 2), b2);
    const Fe b5 = mul(sqr(b4), a);
    const Fe b10 = mul(sqr_n(b5, 5), b5);
    const Fe b20 = mul(sqr_n(b10, 10), b10);
    const Fe b40 = mul(sqr_n(b20, 20), b20);
    const Fe b80 = mul(sqr_n(b40, 40), b40);
    const Fe b81 = mul(sqr(b80), a);
    const Fe b162 = mul(sqr_n(b81, 81), b81);
    return sqr(b162);
  }

  // Tr(z^i) for every i below 163, as a mask: the trace is linear, so
  // Tr(a) is the parity of a AND the mask. By Newton's identities over
  // GF(2), with f_k the coefficient of z^k: Tr(1) = 163 mod 2 and
  // Tr(z^i) = i f(163-i) + the sum over 0 < j < i of f(163-j) Tr(z^(i-j)).
  static constexpr Fe trace_mask() {
    std::array<int, kDegree + 1> f{};
    f[kDegree] = 1;
    ((f[K] = 1), ...);
    std::array<int, kDegree> t{};
    t[0] = kDegree & 1;
    for (int i = 1; i < kDegree; ++i) {
      int s = (i & 1) & f[kDegree - i];
      for (int j = 1; j < i; ++j) s ^= f[kDegree - j] & t[i - j];
      t[i] = s;
    }
    Fe mask{};
    for (int i = 0; i < kDegree; ++i) mask[i / 64] |= static_cast<uint64_t>(t[i]) << (i % 64);
    return mask;
  }
  static constexpr Fe kTraceMask = trace_mask();

  static constexpr int trace(const Fe& a) {
    return std::popcount((a[0] & kTraceMask[0]) ^ (a[1] & kTraceMask[1]) ^ (a[2] & kTraceMask[2])) &
           1;
  }

  // The sum of a^(4^i) for i = 0 to 81: for Tr(a) = 0 a root z of
  // z^2 + z = a (the degree is odd).
  static Fe half_trace(const Fe& a) {
    Fe z = a;
    for (int i = 0; i < (kDegree - 1) / 2; ++i) z = sqr(sqr(z)) ^ a;
    return z;
  }

  // Six little-endian 32-bit words (any value below 2^192) as a reduced
  // element, and back.
  static constexpr Fe from_words(const uint32_t w[6]) {
    uint64_t c[6] = {};
    for (int i = 0; i < 3; ++i) c[i] = w[2 * i] | (uint64_t{w[2 * i + 1]} << 32);
    return reduce(c);
  }
  static constexpr void to_words(uint32_t w[6], const Fe& a) {
    for (int i = 0; i < 3; ++i) {
      w[2 * i] = static_cast<uint32_t>(a[static_cast<std::size_t>(i)]);
      w[2 * i + 1] = static_cast<uint32_t>(a[static_cast<std::size_t>(i)] >> 32);
    }
  }
};

// The two reduction polynomials of the library, by their selector: 1 is
// z^163 + z^7 + z^6 + z^3 + 1 (the SEC 2 curves), 2 is z^163 + z^8 + z^2 + z + 1
// (the X9.62 curves).
template <class Clmul>
using GfSec = Gf163<Clmul, 7, 6, 3, 0>;
template <class Clmul>
using GfX962 = Gf163<Clmul, 8, 2, 1, 0>;

// Calls fn with a value of the field type of a selector, on the
// processor's carry-less multiplication where it has one; false for any
// other selector.
template <class Fn>
bool with_field(int selector, Fn&& fn) {
  if (selector != 1 && selector != 2) return false;
#if TK_X86_CLMUL_PATH
  if (x86_clmul_usable()) {
    if (selector == 1) {
      fn(GfSec<X86Clmul>{});
    } else {
      fn(GfX962<X86Clmul>{});
    }
    return true;
  }
#endif
  if (selector == 1) {
    fn(GfSec<PortableClmul>{});
  } else {
    fn(GfX962<PortableClmul>{});
  }
  return true;
}

}  // namespace ec::detail
