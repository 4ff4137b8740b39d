// Scalars as six little-endian 32-bit words, their non-adjacent forms, and
// the 21-slot window table that the multiplications walk four digits at a
// time.
#pragma once

#include <array>
#include <cstdint>

#include "plat/secure.h"
#include "pubkey/ec/ec_curves.h"

// A signed-digit string, least significant digit first: digit i in bits
// 2(i mod 16) and 2(i mod 16) + 1 of word i / 16, coded 0 = 0, 1 = +1,
// 2 = -1. Since no two neighbouring digits of a non-adjacent form are both
// nonzero, each byte of the words (four digits) takes one of 21 values.
struct EC_NAF {
  uint32_t count;  // digits
  uint32_t words[25];
};

// One point per possible digit byte, in the ascending order of the bytes
// (ec::detail::kWindowBytes): the byte's four digits d0..d3 weighted by
// 1, 2, 4, 8 (or by powers of the Frobenius map on the Koblitz curve).
struct EC_WINDOW_TABLE {
  EC_POINT slot[21];
};

// On six-word unsigned values: +1 and -1 (wrapping round at 2^192), a shift
// right by one bit, and the number of significant words (0 to 6).
void EC_WordsIncrement(uint32_t* k);
void EC_WordsDecrement(uint32_t* k);
void EC_WordsShiftRight(uint32_t* k);
int EC_WordsLength(const uint32_t* k);

// The non-adjacent form of a six-word scalar (up to 193 digits; none for
// zero).
void EC_ComputeNAF(const uint32_t* k, EC_NAF* out);
