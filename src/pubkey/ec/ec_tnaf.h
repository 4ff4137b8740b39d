// Scalar multiplication on the Koblitz curve sect163k1 (a = b = 1, mu = 1)
// with the Frobenius map tau(x, y) = (x^2, y^2) in place of doubling: the
// scalar is reduced modulo delta = (tau^163 - 1)/(tau - 1) by Solinas'
// method with exact rational rounding, rewritten as a tau-adic
// non-adjacent form (TNAF) and walked four digits at a time.
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_naf.h"
#include "pubkey/mp/mp_int.h"

// r = tau^j(p) for j = 1, 4, 8, 12, 16: each coordinate squared j times
// (O stays O). 1, or 0 for an unknown selector.
int EC2_Frobenius(int selector, const EC_POINT* p, EC_POINT* r);
int EC2_Frobenius4(int selector, const EC_POINT* p, EC_POINT* r);
int EC2_Frobenius8(int selector, const EC_POINT* p, EC_POINT* r);
int EC2_Frobenius12(int selector, const EC_POINT* p, EC_POINT* r);
int EC2_Frobenius16(int selector, const EC_POINT* p, EC_POINT* r);

// Solinas' rounding of lambda0 = n0 / d0 and lambda1 = n1 / d1 (d0, d1 > 0)
// to q0 + q1 tau in Z[tau] with mu = 1, computed exactly: the result's
// distance from lambda0 + lambda1 tau has norm at most 4/7. 1, or 0 when a
// denominator is not positive or a value outgrows the work areas (512 bits).
int TAU_Round(const MP_INT* n0, const MP_INT* d0, const MP_INT* n1, const MP_INT* d1, MP_INT* q0,
              MP_INT* q1);

// r0 + r1 tau congruent to k modulo delta = d0 + d1 tau, given s0 = d0 + d1,
// s1 = -d1 and n = the norm of delta: with lambda_i = s_i k / n rounded to
// q0 + q1 tau, r0 = k - (s0 + s1) q0 - 2 s1 q1 and r1 = s1 q0 - s0 q1.
// 1, or 0 as for TAU_Round.
int TAU_PartialReduce(const MP_INT* s0, const MP_INT* s1, const MP_INT* n, const MP_INT* k,
                      MP_INT* r0, MP_INT* r1);

// The TNAF of k (six words) reduced modulo delta of sect163k1: at most about
// 170 digits, none for zero. 1, or 0 if the reduction fails (it cannot for a
// six-word k).
int TAU_ComputeTNAF(const uint32_t* k, EC_NAF* out);

// The window table of p with powers of tau as weights (see EC_WINDOW_TABLE).
int EC2_BuildTauTable(int selector, const EC_POINT* p, const EC_COEFFS* coeffs,
                      EC_WINDOW_TABLE* table);

// r = kp on sect163k1 through the TNAF of k. That form is worth kp only on
// the subgroup of order n, where delta p = O; a point of the curve outside
// it (one with an order-2 part) is multiplied by the general method, so r
// is kp for every point of the curve. The time follows k: for public
// scalars (secret ones go through EC_ScalarMultiply). 1, or 0 for an
// unknown selector or a failed reduction.
int EC2_MultiplyKoblitz(int selector, const EC_POINT* p, const uint32_t* k, EC_POINT* r,
                        const EC_COEFFS* coeffs);

// The same process-wide table filled with the tau-weighted multiples of p
// (EC2_BuildTauTable).
int EC2_FillSharedTauTable(int selector, const EC_POINT* p, const EC_COEFFS* coeffs);
