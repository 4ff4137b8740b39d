// The prime-curve arithmetic as the other elliptic-curve code reaches it.
#pragma once

#include "pubkey/ec/ec_naf.h"
#include "pubkey/ec/ec_secret_scalar_internal.h"
#include "pubkey/ec/ecp.h"

namespace ec::detail {

// r = kP with the field arithmetic on limbs of L: ECP_Multiply and
// EC_ScalarMultiply take the widest the compiler offers (uint64_t where it
// has a 128-bit product), and the tests run uint32_t, the 32-bit build's,
// too.
// For a public k, given the digits of its non-adjacent form: the zero
// digits are skipped, so the time follows k.
template <class L>
int prime_multiply_public(const EC_POINT& p, const EC_NAF& naf, EC_POINT& r, const EC_COEFFS& k);
// a P + b Q for public a and b given their non-adjacent forms, walked
// together: what a verification computes.
template <class L>
int prime_combine_public(const EC_POINT& p, const EC_NAF& a, const EC_POINT& q, const EC_NAF& b,
                         EC_POINT& r, const EC_COEFFS& k);
// The same with the build's widest limbs, from six-word scalars.
int prime_combine_public(const EC_POINT& p, const uint32_t* a, const EC_POINT& q, const uint32_t* b,
                         EC_POINT& r, const EC_COEFFS& k);
// For a secret k, in fixed windows with masked table reads and sums.
template <class L>
int prime_multiply_secret(const EC_POINT& p, const SecretDigits& digits, EC_POINT& r,
                          const EC_COEFFS& k);
// The same with the build's widest limbs.
int prime_multiply_secret(const EC_POINT& p, const SecretDigits& digits, EC_POINT& r,
                          const EC_COEFFS& k);
// k G on secp160r1 the same way, from the base point's table made once.
int prime_multiply_base_secret(const SecretDigits& digits, EC_POINT& r);

// Whether an affine point lies on the prime curve (O does not).
bool prime_on_curve(const EC_POINT& p, const EC_COEFFS& k);

}  // namespace ec::detail
