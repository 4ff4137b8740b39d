// Arithmetic in GF(2^8), used to build the S-boxes of SEED, ARIA and AES at
// compile time from their algebraic definitions instead of copying 256-byte
// tables by hand; the known-answer tests of each cipher pin the results.
#pragma once

#include <array>
#include <cstdint>

namespace cipher::gf256 {

using Table = std::array<uint8_t, 256>;

// Field polynomials, x^8 included.
inline constexpr unsigned kAesPolynomial = 0x11b;   // x^8 + x^4 + x^3 + x + 1
inline constexpr unsigned kSeedPolynomial = 0x163;  // x^8 + x^6 + x^5 + x + 1

constexpr uint8_t mul(unsigned a, unsigned b, unsigned poly) {
  unsigned r = 0;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= a;
    a <<= 1;
    if (a & 0x100) a ^= poly;
  }
  return static_cast<uint8_t>(r);
}

// x^e, with 0^e = 0 (so x^254 is the inverse, and 0 maps to 0).
constexpr uint8_t pow(uint8_t x, unsigned e, unsigned poly) {
  unsigned r = 1;
  unsigned base = x;
  for (; e != 0; e >>= 1) {
    if (e & 1) r = mul(r, base, poly);
    base = mul(base, base, poly);
  }
  return x == 0 ? 0 : static_cast<uint8_t>(r);
}

// An 8x8 bit matrix given by the images of the unit vectors 1, 2, 4, ... 128.
using BitMatrix = std::array<uint8_t, 8>;

constexpr uint8_t apply(const BitMatrix& columns, uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if ((v >> i) & 1) r ^= columns[i];
  }
  return r;
}

// The S-box x -> A * x^e + c.
constexpr Table power_sbox(unsigned e, unsigned poly, const BitMatrix& a, uint8_t c) {
  Table t{};
  for (unsigned x = 0; x < 256; ++x) {
    t[x] = static_cast<uint8_t>(apply(a, pow(static_cast<uint8_t>(x), e, poly)) ^ c);
  }
  return t;
}

// The AES S-box: inversion in GF(2^8) followed by the FIPS 197 affine map.
constexpr Table aes_sbox() {
  Table t{};
  for (unsigned x = 0; x < 256; ++x) {
    const unsigned b = pow(static_cast<uint8_t>(x), 254, kAesPolynomial);
    unsigned r = 0x63 ^ b;
    for (int i = 1; i <= 4; ++i) r ^= (b << i) | (b >> (8 - i));
    t[x] = static_cast<uint8_t>(r);
  }
  return t;
}

constexpr Table inverse(const Table& s) {
  Table t{};
  for (unsigned x = 0; x < 256; ++x) t[s[x]] = static_cast<uint8_t>(x);
  return t;
}

}  // namespace cipher::gf256
