// Arithmetic in GF(2^163), the coordinate field of the library's binary
// curves, on elements of six little-endian 32-bit words: the coefficient of
// z^i is bit i mod 32 of word i / 32. Results are reduced (bits 3 to 31 of
// word 5 zero); the operations that reduce read any six-word input as its
// residue.
//
// The reduction polynomial is chosen per call by its selector. Every
// result may be the same element as an operand.
#pragma once

#include <cstdint>

struct GF2M_ELEMENT {
  uint32_t w[6];
};

// 1 = z^163 + z^7 + z^6 + z^3 + 1 (sect163k1, sect163r2);
// 2 = z^163 + z^8 + z^2 + z + 1 (c2pnb163v1, v2, v3).
using GF2M_POLY_ID = int;
inline constexpr GF2M_POLY_ID GF2M_POLY_SEC = 1;
inline constexpr GF2M_POLY_ID GF2M_POLY_X962 = 2;

// out = a + b, word by word (reduced when a and b are).
void GF2M_Add(const GF2M_ELEMENT* a, const GF2M_ELEMENT* b, GF2M_ELEMENT* out);
// out = a^2 and out = a b modulo the selected polynomial; with any other
// selector out is left unchanged.
void GF2M_Square(GF2M_POLY_ID poly, const GF2M_ELEMENT* a, GF2M_ELEMENT* out);
void GF2M_Multiply(GF2M_POLY_ID poly, const GF2M_ELEMENT* a, const GF2M_ELEMENT* b,
                   GF2M_ELEMENT* out);
// out = a^-1 and 1; 0 with out unchanged when a is zero (it has no inverse)
// or the selector is unknown.
int GF2M_Inverse(GF2M_POLY_ID poly, const GF2M_ELEMENT* a, GF2M_ELEMENT* out);

void GF2M_SetZero(GF2M_ELEMENT* a);
void GF2M_Copy(const GF2M_ELEMENT* source, GF2M_ELEMENT* destination);
// 1 when all six words are equal (or all zero), else 0.
int GF2M_Equal(const GF2M_ELEMENT* a, const GF2M_ELEMENT* b);
int GF2M_IsZero(const GF2M_ELEMENT* a);

// The steps of a word-by-word product and of the almost-inverse method,
// offered beside the field operations (which compute by other means).
//
// window[0..6] ^= a w, the carry-less product of the six-word a and w.
void GF2M_MulWordAccumulate(const GF2M_ELEMENT* a, uint32_t w, uint32_t window[7]);
// The same for a multiplier's top word: only its bits 0 to 9 are taken
// (the rest lie above degree 162).
void GF2M_MulTopWordAccumulate(const GF2M_ELEMENT* a, uint32_t w, uint32_t window[7]);
// The almost inverse of a nonzero a modulo f (given as an element whose
// word 5 also holds bit 163): out = b with a b = x^k mod f, and k
// returned (below 2 x 163). For a zero a, 0 with out unchanged (it has
// no inverse; the method would not end).
uint16_t GF2M_AlmostInverse(const GF2M_ELEMENT* a, const GF2M_ELEMENT* f, GF2M_ELEMENT* out);
// c = c x^-k mod f in place, for c of degree below 164, three bits a step
// where the selected polynomial allows it. Unknown selectors leave c as it
// is. So GF2M_DivideByXPower(poly, b, k) after GF2M_AlmostInverse gives
// the inverse.
void GF2M_DivideByXPower(GF2M_POLY_ID poly, GF2M_ELEMENT* c, uint16_t k);
