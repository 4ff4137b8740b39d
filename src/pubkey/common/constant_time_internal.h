// Masks for code whose running time and memory accesses must not depend on
// secret values: all ones for true, zero for false, on words of any width.
// The Montgomery kernel, the elliptic-curve multiplications of secret
// scalars and the checks of decrypted padding all take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace pk::ct {

// Hides a value from the optimiser, so that mask arithmetic is not turned
// back into branches.
template <class W>
inline W value_barrier(W x) {
#if defined(__GNUC__)
  __asm__("" : "+r"(x));
#endif
  return x;
}

template <class W>
inline constexpr int kBits = std::numeric_limits<W>::digits;

// All ones when bit 0 of b is set.
template <class W>
inline W mask_of_bit(W b) {
  return value_barrier(static_cast<W>(W{0} - (b & 1)));
}
template <class W>
inline W is_zero(W x) {
  return value_barrier(static_cast<W>(W{0} - ((~x & (x - 1)) >> (kBits<W> - 1))));
}
template <class W>
inline W eq(W a, W b) {
  return is_zero(static_cast<W>(a ^ b));
}
// a < b, both below 2^(bits - 1).
template <class W>
inline W lt(W a, W b) {
  return value_barrier(static_cast<W>(W{0} - (static_cast<W>(a - b) >> (kBits<W> - 1))));
}
template <class W>
inline W select(W mask, W a, W b) {
  return static_cast<W>((mask & a) | (~mask & b));
}

// All ones when the n words are all zero.
template <class W>
inline W is_zero_n(const W* a, std::size_t n) {
  W any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= a[i];
  return is_zero(any);
}
// r = a where the mask is set, else r unchanged.
template <class W>
inline void copy_if(W mask, W* r, const W* a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = select(mask, a[i], r[i]);
}
// r = entry `index` of a table of `entries` entries of n words each,
// reading every entry, so the index leaves no trace in the memory accesses.
// Eight words of r are gathered at a time in locals over all the entries
// (r's words, held in memory, would cost a load and a store per entry).
template <class W>
inline void select_entry(W* r, const W* table, std::size_t entries, std::size_t n,
                         std::size_t index) {
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    W a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
    for (std::size_t i = 0; i < entries; ++i) {
      const W m = eq(static_cast<W>(i), static_cast<W>(index));
      const W* t = table + i * n + j;
      a0 |= t[0] & m;
      a1 |= t[1] & m;
      a2 |= t[2] & m;
      a3 |= t[3] & m;
      a4 |= t[4] & m;
      a5 |= t[5] & m;
      a6 |= t[6] & m;
      a7 |= t[7] & m;
    }
    r[j] = a0;
    r[j + 1] = a1;
    r[j + 2] = a2;
    r[j + 3] = a3;
    r[j + 4] = a4;
    r[j + 5] = a5;
    r[j + 6] = a6;
    r[j + 7] = a7;
  }
  for (; j < n; ++j) {
    W a = 0;
    for (std::size_t i = 0; i < entries; ++i)
      a |= table[i * n + j] & eq(static_cast<W>(i), static_cast<W>(index));
    r[j] = a;
  }
}

}  // namespace pk::ct
