// Points of the binary curves over GF(2^163): the group law in affine form,
// repeated doubling, window tables, scalar multiplication and point
// decompression. Every operation takes the selector of the reduction
// polynomial (GF2M_POLY_ID) and the curve's coefficients a and b; those
// that return int give 0, with nothing written, for an unknown selector.
// Results may be the same record as an input.
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_naf.h"

// 1 when the point is O, (0, 0).
int EC2_IsInfinity(const EC_POINT* p);
void EC_CopyPoint(const EC_POINT* source, EC_POINT* destination);
void EC_SetInfinity(EC_POINT* p);

// r = p + q, r = 2p, r = p - q. 1, or 0 for an unknown selector.
int EC2_Add(int selector, const EC_POINT* p, const EC_POINT* q, EC_POINT* r, const EC_COEFFS* k);
int EC2_Double(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k);
int EC2_Subtract(int selector, const EC_POINT* p, const EC_POINT* q, EC_POINT* r,
                 const EC_COEFFS* k);

// r = 16p, 256p, 4096p, 65536p, each with a single inversion.
int EC2_Times16(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k);
int EC2_Times256(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k);
int EC2_Times4096(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k);
int EC2_Times65536(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k);

// The window table of p (see EC_WINDOW_TABLE).
int EC2_BuildTable(int selector, const EC_POINT* p, const EC_COEFFS* k, EC_WINDOW_TABLE* table);

// r = kp for a six-word scalar k: four-digit windows over the non-adjacent
// form of k, the sum kept in projective form. Zero windows are skipped, so
// the time follows k: for public scalars (secret ones go through
// EC_ScalarMultiply).
int EC2_Multiply(int selector, const EC_POINT* p, const uint32_t* k, EC_POINT* r,
                 const EC_COEFFS* coeffs);
// r = kp by the plain right-to-left non-adjacent-form method in affine
// form: slow, and independent of the windowed method; for public scalars.
int EC2_MultiplySimple(int selector, const EC_POINT* p, const uint32_t* k, EC_POINT* r,
                       const EC_COEFFS* coeffs);

// The y of the curve point with abscissa x (six words) whose y/x has bit 0
// equal to ybit, the compressed form's bit. 1, or 0 when no point has this
// x, for x = 0, and for an unknown selector.
int EC2_Decompress(int selector, int ybit, const uint32_t* x, uint32_t* y, const EC_COEFFS* k);

// Fills the process-wide window table for p (see EC_WINDOW_TABLE). The
// table remembers the point, selector and kind it was filled for, so that
// it can never stand in for another point; no multiplication of the
// library reads it. 1, or 0 for an unknown selector (the table unchanged).
int EC2_FillSharedTable(int selector, const EC_POINT* p, const EC_COEFFS* coeffs);
