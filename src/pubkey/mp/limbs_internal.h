// Arithmetic on raw little-endian limb arrays, written once for any limb
// width: 32-bit limbs (the words of MP_INT, and the exponentiation kernel
// where the compiler has no 128-bit type) and 64-bit limbs (the kernel
// where it has one). Sizes are in limbs; no function checks them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mp::detail {

template <class L>
struct WideOf;
template <>
struct WideOf<uint32_t> {
  using type = uint64_t;
};
#if defined(__SIZEOF_INT128__)
#define TK_MP_HAVE_U128 1
__extension__ typedef unsigned __int128 u128;
template <>
struct WideOf<uint64_t> {
  using type = u128;
};
#endif

template <class L>
using Wide = typename WideOf<L>::type;
template <class L>
inline constexpr int kLimbBits = static_cast<int>(sizeof(L) * 8);

template <class L>
constexpr L lo(Wide<L> x) {
  return static_cast<L>(x);
}
template <class L>
constexpr L hi(Wide<L> x) {
  return static_cast<L>(x >> kLimbBits<L>);
}

// r = a x w; returns the carry limb.
template <class L>
inline L mul_row(L* r, const L* a, std::size_t n, L w) {
  L c = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const Wide<L> p = static_cast<Wide<L>>(a[j]) * w + c;
    r[j] = lo<L>(p);
    c = hi<L>(p);
  }
  return c;
}

// r += a x w; returns the carry limb.
template <class L>
inline L mul_add_row(L* r, const L* a, std::size_t n, L w) {
  L c = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const Wide<L> p = static_cast<Wide<L>>(a[j]) * w + r[j] + c;
    r[j] = lo<L>(p);
    c = hi<L>(p);
  }
  return c;
}

// r -= a x w; returns the limb still to subtract above r[n - 1].
template <class L>
inline L sub_mul_row(L* r, const L* a, std::size_t n, L w) {
  L c = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const Wide<L> p = static_cast<Wide<L>>(a[j]) * w + c;
    const L t = r[j];
    r[j] = t - lo<L>(p);
    c = hi<L>(p) + (t < lo<L>(p) ? 1 : 0);
  }
  return c;
}

// r = a + b; returns the carry (0 or 1).
template <class L>
inline L add_n(L* r, const L* a, const L* b, std::size_t n) {
  L c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Wide<L> s = static_cast<Wide<L>>(a[i]) + b[i] + c;
    r[i] = lo<L>(s);
    c = hi<L>(s);
  }
  return c;
}

// r = a - b; returns the borrow (0 or 1).
template <class L>
inline L sub_n(L* r, const L* a, const L* b, std::size_t n) {
  L borrow = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Wide<L> d = static_cast<Wide<L>>(a[i]) - b[i] - borrow;
    r[i] = lo<L>(d);
    borrow = hi<L>(d) & 1;
  }
  return borrow;
}

// r += c from limb 0 upward through n limbs; returns the carry out.
template <class L>
inline L add_limb(L* r, std::size_t n, L c) {
  for (std::size_t i = 0; i < n && c != 0; ++i) {
    r[i] += c;
    c = r[i] < c ? 1 : 0;
  }
  return c;
}

// The row steps of the product, square and reduction loops below; a kernel
// with faster ones passes them in.
template <class L>
struct PortableRow {
  // r += a x w; returns the carry limb.
  static L mul_add(L* r, const L* a, std::size_t n, L w) { return mul_add_row(r, a, n, w); }

  // r[0..2n-1] = 2 r + the squares a[i]^2 at limb 2i, for a sum below
  // 2^(2n bits).
  static void double_add_squares(L* r, const L* a, std::size_t n) {
    L top = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
      const L x = r[i];
      r[i] = static_cast<L>(x << 1) | top;
      top = x >> (kLimbBits<L> - 1);
    }
    L c = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Wide<L> sq = static_cast<Wide<L>>(a[i]) * a[i];
      const Wide<L> s0 = static_cast<Wide<L>>(r[2 * i]) + lo<L>(sq) + c;
      r[2 * i] = lo<L>(s0);
      const Wide<L> s1 = static_cast<Wide<L>>(r[2 * i + 1]) + hi<L>(sq) + hi<L>(s0);
      r[2 * i + 1] = lo<L>(s1);
      c = hi<L>(s1);
    }
  }
};

// r[0..an+bn-1] = a x b (schoolbook); r distinct from a and b; an, bn >= 1.
template <class L, class Row = PortableRow<L>>
inline void mul_n(L* r, const L* a, std::size_t an, const L* b, std::size_t bn) {
  for (std::size_t i = 0; i < an; ++i) r[i] = 0;
  for (std::size_t j = 0; j < bn; ++j) r[j + an] = Row::mul_add(r + j, a, an, b[j]);
}

// r[0..2n-1] = a x a: the products a[i] a[j] (i < j) once, doubled, plus the
// squares of the limbs. r distinct from a; n >= 1.
template <class L, class Row = PortableRow<L>>
inline void sqr_n(L* r, const L* a, std::size_t n) {
  for (std::size_t i = 0; i < 2 * n; ++i) r[i] = 0;
  for (std::size_t i = 0; i + 1 < n; ++i)
    r[n + i] = Row::mul_add(r + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
  Row::double_add_squares(r, a, n);
}

// r = a << bits (0 <= bits < limb width); returns the limb shifted out.
// r may be a, or lie above it.
template <class L>
inline L shift_left(L* r, const L* a, std::size_t n, int bits) {
  if (bits == 0) {
    for (std::size_t i = n; i-- > 0;) r[i] = a[i];
    return 0;
  }
  const L out = a[n - 1] >> (kLimbBits<L> - bits);
  for (std::size_t i = n - 1; i > 0; --i) {
    r[i] = static_cast<L>(a[i] << bits) | (a[i - 1] >> (kLimbBits<L> - bits));
  }
  r[0] = static_cast<L>(a[0] << bits);
  return out;
}

// r = a >> bits (0 <= bits < limb width), n limbs; r may be a, or lie below it.
template <class L>
inline void shift_right(L* r, const L* a, std::size_t n, int bits) {
  if (bits == 0) {
    for (std::size_t i = 0; i < n; ++i) r[i] = a[i];
    return;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    r[i] = (a[i] >> bits) | static_cast<L>(a[i + 1] << (kLimbBits<L> - bits));
  }
  r[n - 1] = a[n - 1] >> bits;
}

// Comparison of two arrays of the same length, from the top: 1, 0 or -1.
template <class L>
inline int compare_n(const L* a, const L* b, std::size_t n) {
  for (std::size_t i = n; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

// Word-by-word Montgomery reduction of t[0..2n-1] by the odd m[0..n-1]
// (minv = -m^-1 mod 2^bits): afterwards t[n..2n-1] plus the returned limb
// times R is (t + u m) / R = t R^-1 (mod m), below 2m when t < m R.
template <class L, class Row = PortableRow<L>>
inline L mont_reduce(L* t, const L* m, std::size_t n, L minv) {
  L top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const L c = Row::mul_add(t + i, m, n, static_cast<L>(t[i] * minv));
    const Wide<L> s = static_cast<Wide<L>>(t[i + n]) + c + top;
    t[i + n] = lo<L>(s);
    top = hi<L>(s);
  }
  return top;
}

// -a^-1 mod 2^bits for odd a (Newton's iteration doubles the correct bits).
template <class L>
constexpr L neg_inverse(L a) {
  L x = a;  // correct to 3 bits for odd a
  for (int bits = 3; bits < kLimbBits<L>; bits *= 2)
    x = static_cast<L>(x * static_cast<L>(2 - a * x));
  return static_cast<L>(0 - x);
}

}  // namespace mp::detail
