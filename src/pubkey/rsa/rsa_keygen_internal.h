// The last steps that every RSA key generator shares.
#pragma once

#include "pubkey/rsa/rsa_key.h"

namespace rsa::detail {

// Whether p - 1 is prime to the public exponent e (odd, >= 3), told by
// masks: the candidate kept is a secret prime.
bool minus_one_prime_to(const MP_INT* p, const MP_INT* e);

// Given e and the two primes: puts the larger prime in p, then n = p q
// and the CRT values. 1, or 0 when e has no inverse.
int complete_key(RSA_KEY* key);

}  // namespace rsa::detail
