// The word-product and almost-inverse steps of GF(2^163).
#include <algorithm>
#include <array>

#include "pubkey/ec/gf2m163.h"

namespace {

using Words = std::array<uint32_t, 6>;

Words words_of(const GF2M_ELEMENT* a) {
  Words w;
  std::copy(std::begin(a->w), std::end(a->w), w.begin());
  return w;
}

bool is_one(const Words& a) {
  return a[0] == 1 && std::all_of(a.begin() + 1, a.end(), [](uint32_t x) { return x == 0; });
}

bool even(const Words& a) { return (a[0] & 1) == 0; }

// a as an integer greater than b, from the top word down.
bool greater(const Words& a, const Words& b) {
  for (int i = 5; i >= 0; --i) {
    if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)])
      return a[static_cast<std::size_t>(i)] > b[static_cast<std::size_t>(i)];
  }
  return false;
}

void add_into(Words& a, const Words& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
}

void shift_down(Words& a, int t) {
  for (std::size_t i = 0; i + 1 < a.size(); ++i) a[i] = (a[i] >> t) | (a[i + 1] << (32 - t));
  a[5] >>= t;
}

void shift_up(Words& a) {
  for (std::size_t i = a.size() - 1; i > 0; --i) a[i] = (a[i] << 1) | (a[i - 1] >> 31);
  a[0] <<= 1;
}

// f = x^163 + its low part, as six words.
Words full_polynomial(uint32_t low) { return Words{low, 0, 0, 0, 0, 8}; }

}  // namespace

void GF2M_MulWordAccumulate(const GF2M_ELEMENT* a, uint32_t w, uint32_t window[7]) {
  for (int j = 0; j < 32; ++j) {
    if (((w >> j) & 1) == 0) continue;
    uint32_t carry = 0;
    for (int i = 0; i < 6; ++i) {
      window[i] ^= (a->w[i] << j) | carry;
      carry = j == 0 ? 0 : a->w[i] >> (32 - j);
    }
    window[6] ^= carry;
  }
}

void GF2M_MulTopWordAccumulate(const GF2M_ELEMENT* a, uint32_t w, uint32_t window[7]) {
  GF2M_MulWordAccumulate(a, w & 0x3FFu, window);
}

uint16_t GF2M_AlmostInverse(const GF2M_ELEMENT* a, const GF2M_ELEMENT* f, GF2M_ELEMENT* out) {
  Words u = words_of(a);
  Words v = words_of(f);
  if (std::all_of(u.begin(), u.end(), [](uint32_t x) { return x == 0; })) return 0;
  Words b{1, 0, 0, 0, 0, 0};
  Words c{};
  uint16_t k = 0;
  // a b = x^k u and a c = x^k v (mod f) throughout; the pair with the
  // larger of u and v takes the other's sum.
  for (;;) {
    while (even(u)) {
      shift_down(u, 1);
      shift_up(c);
      ++k;
    }
    if (is_one(u)) {
      std::copy(b.begin(), b.end(), out->w);
      return k;
    }
    if (greater(u, v)) {
      add_into(u, v);
      add_into(b, c);
      continue;
    }
    add_into(v, u);
    add_into(c, b);
    while (even(v)) {
      shift_down(v, 1);
      shift_up(b);
      ++k;
    }
    if (is_one(v)) {
      std::copy(c.begin(), c.end(), out->w);
      return k;
    }
  }
}

void GF2M_DivideByXPower(GF2M_POLY_ID poly, GF2M_ELEMENT* c, uint16_t k) {
  // A step of t bits cancels the low t bits u of c with u f; that needs
  // f = 1 mod x^t: three bits for 1 + x^3 + x^6 + x^7, one for 1 + x + x^2 + x^8.
  int step = 0;
  uint32_t low = 0;
  if (poly == GF2M_POLY_SEC) {
    step = 3;
    low = 0xC9;
  } else if (poly == GF2M_POLY_X962) {
    step = 1;
    low = 0x107;
  } else {
    return;
  }
  const Words f = full_polynomial(low);
  Words v = words_of(c);
  for (int left = k; left > 0;) {
    const int t = std::min(step, left);
    const uint32_t u = v[0] & ((1u << t) - 1);
    for (int j = 0; j < t; ++j) {
      if (((u >> j) & 1) == 0) continue;
      Words shifted = f;
      for (int s = 0; s < j; ++s) shift_up(shifted);
      add_into(v, shifted);
    }
    shift_down(v, t);
    left -= t;
  }
  std::copy(v.begin(), v.end(), c->w);
}
