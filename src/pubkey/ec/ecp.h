// Points of the prime curve y^2 = x^3 + a x + b over GF(p) (secp160r1):
// the group law in affine form, scalar multiplication and decompression.
// Coefficients are a, b and p (an odd prime) as six words each; point
// coordinates are below p. The operations return 1, or 0 with nothing
// written when p is even or has fewer than two words. Results may be the
// same record as an input.
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_naf.h"

// r = p + q, r = 2p, r = p - q.
int ECP_Add(const EC_POINT* p, const EC_POINT* q, EC_POINT* r, const EC_COEFFS* k);
int ECP_Double(const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k);
int ECP_Subtract(const EC_POINT* p, const EC_POINT* q, EC_POINT* r, const EC_COEFFS* k);

// r = kp for a six-word scalar k, by the non-adjacent form of k (the
// selector argument of the binary curves' interface is not used). A sum per
// nonzero digit, so the time follows k: for public scalars (secret ones go
// through EC_ScalarMultiply).
int ECP_Multiply(int selector, const EC_POINT* p, const uint32_t* k, EC_POINT* r,
                 const EC_COEFFS* coeffs);

// The y of the curve point with abscissa x whose lowest bit is ybit:
// y = c^((p + 1) / 4) for c = x^3 + a x + b, or p minus that. 1, or 0 when
// c has no square root (no point has this x), when ybit is 1 for y = 0,
// and when p is not 3 mod 4.
int ECP_Decompress(int ybit, const uint32_t* x, uint32_t* y, const EC_COEFFS* k);
