// The prime-curve arithmetic as the other elliptic-curve code reaches it.
#pragma once

#include "pubkey/ec/ec_naf.h"
#include "pubkey/ec/ecp.h"

namespace ec::detail {

// r = kP given the digits of k, with the field arithmetic on limbs of L:
// ECP_Multiply takes the widest the compiler offers (uint64_t where it has
// a 128-bit product), and the tests run uint32_t, the 32-bit build's, too.
template <class L>
int prime_multiply(const EC_POINT& p, const EC_NAF& naf, EC_POINT& r, const EC_COEFFS& k);

// Whether an affine point lies on the prime curve (O does not).
bool prime_on_curve(const EC_POINT& p, const EC_COEFFS& k);

}  // namespace ec::detail
