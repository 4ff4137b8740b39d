// Arithmetic in GF(2^233), the field of the NIST B-233 and K-233 curves,
// for which the library holds no curve: elements of eight little-endian
// 32-bit words (233 bits used), reduction polynomial z^233 + z^74 + 1.
// Inputs are expected reduced; every result may be the same element as an
// operand.
#pragma once

#include <cstdint>

struct GF233_ELEMENT {
  uint32_t w[8];
};

// out = a b: a carry-less product with 4-bit windows, then the reduction.
void GF233_Multiply(const GF233_ELEMENT* a, const GF233_ELEMENT* b, GF233_ELEMENT* out);
// out = a^2 through the bit-spreading table.
void GF233_Square(const GF233_ELEMENT* a, GF233_ELEMENT* out);
// out = a^-1 by the polynomial extended Euclidean algorithm. 1, or 0 with
// out unchanged for a zero a.
int GF233_Inverse(const GF233_ELEMENT* a, GF233_ELEMENT* out);
// out = a^(2^233 - 2) = a^-1 by squarings and products, the same work for
// every a. 1, or 0 with out unchanged for a zero a.
int GF233_InverseByPowers(const GF233_ELEMENT* a, GF233_ELEMENT* out);
// The eight-word value shifted left and right by one bit (the bit moved
// out of word 7, or of word 0, is dropped).
void GF233_ShiftLeft1(const GF233_ELEMENT* a, GF233_ELEMENT* out);
void GF233_ShiftRight1(const GF233_ELEMENT* a, GF233_ELEMENT* out);
// words[0..count-1] shifted left by `bits` into a new C-heap block of
// count + (bits + 31) / 32 words at *out (released with free()), its word
// count at *outCount. 0, or -1 for a negative count or bits, or no memory.
int GF233_ShiftLeftWords(const uint32_t* words, int32_t count, int32_t bits, uint32_t** out,
                         int32_t* outCount);
// The bit length of w: 0 for 0, 32 when its top bit is set.
int GF233_WordBitLength(uint32_t w);
