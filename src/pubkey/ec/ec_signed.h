// Signed big integers as the tau-adic reduction handles them, each
// operation a thin adapter over the MP_INT arithmetic, with Solinas'
// rounding step and the step of the TNAF loop on them.
#pragma once

#include <cstdint>

// sign: 1 positive, 0 zero, -1 negative; used: significant words; words:
// little-endian storage of `capacity` words owned by the caller. Every
// result is refused (0, the result unchanged) when it would not fit.
struct EC_SIGNED_INT {
  int16_t sign;
  uint16_t used;
  uint32_t* words;
  uint16_t capacity;
};

// r = a + b, a - b, a x b, 2a; q = trunc(a / b) and rem = a - q b (rem
// with a's sign). 1, or 0 (also for b zero in the division).
int EC_SignedAdd(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* r);
int EC_SignedSubtract(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* r);
int EC_SignedMultiply(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* r);
int EC_SignedDivMod(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* q,
                    EC_SIGNED_INT* rem);
int EC_SignedDouble(const EC_SIGNED_INT* a, EC_SIGNED_INT* r);
// |a| against |b|: 1, 0 or -1.
int EC_SignedCompareMagnitude(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b);

// a / b rounded to the nearest integer, halves up: quotient =
// floor((2a + b) / (2b)) for b > 0. Returns the fractional part of
// (2a + b) / (2b), in [0, 1), to double precision (a/b minus the quotient,
// plus one half); -1.0 with the quotient unchanged for b <= 0 or a
// quotient that does not fit.
double EC_SignedRoundDivide(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b,
                            EC_SIGNED_INT* quotient);

// One step of the TNAF loop: r = r1 + r0 / 2 (r0 even there; an odd r0 is
// halved towards minus infinity). Returns r's sign (1, 0, -1), or -2 when
// r cannot hold the sum (r unchanged).
int TAU_AddHalf(const EC_SIGNED_INT* r0, const EC_SIGNED_INT* r1, EC_SIGNED_INT* r);
