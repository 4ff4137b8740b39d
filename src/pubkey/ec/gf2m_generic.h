// Binary fields GF(2^m) whose reduction polynomial is given at run time as
// text: slower than the fixed GF(2^163) arithmetic, and general. Elements
// are top + 1 little-endian 32-bit words (top = m / 32), bit i the
// coefficient of z^i; inputs may carry bits above m and are read as their
// residue, results are reduced.
#pragma once

#include <cstdint>

// The largest field: m up to 32 x 18 - 1 = 575 (GF(2^571) is the largest
// of the standard curves).
inline constexpr int32_t GF2M_GENERIC_MAX_WORDS = 18;

// A reduction polynomial over the caller's words, one bit per term.
struct GF2M_POLY {
  uint32_t* words;  // least significant first; `capacity` words available
  int32_t capacity;
  int32_t top;   // index of the word that holds z^m: m / 32
  int32_t bits;  // significant bits of that word: m % 32 + 1
};

// Reads the exponents of the terms, degree first, separated by "," or ";"
// (e.g. "163;7;6;3;0"), into out->words (which are cleared first). 0, or
// -1 when a token is not a decimal number, an exponent exceeds the first,
// the first is 0 or needs more than capacity or GF2M_GENERIC_MAX_WORDS
// words, or the text has no token.
int GF2M_ParsePolynomial(const char* text, GF2M_POLY* out);

// out = a b, out = a^2, out = a^-1 modulo f. 0; -1 from the inverse when a
// is zero modulo f (out unchanged). out may be the same array as an input.
int GF2M_MultiplyGeneric(const uint32_t* a, const uint32_t* b, const GF2M_POLY* f, uint32_t* out);
int GF2M_SquareGeneric(const uint32_t* a, const GF2M_POLY* f, uint32_t* out);
int GF2M_InverseGeneric(const uint32_t* a, const GF2M_POLY* f, uint32_t* out);
// out = a + b over the field's top + 1 words.
void GF2M_AddGeneric(const uint32_t* a, const uint32_t* b, const GF2M_POLY* f, uint32_t* out);
