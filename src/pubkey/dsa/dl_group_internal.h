// What DSA and KCDSA share: domain-parameter generation, the checks that
// keys pass before they sign or verify, and the bare-INTEGER key form.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"

namespace dsa::detail {

// p of L bits, q of N bits, q | p - 1, g of order q. False (nothing
// written) for sizes outside 64 <= N <= DSA_MAX_ORDER_BITS and
// 2N + 2 <= L <= 32 x DSA_MEMBER_WORDS.
bool generate_domain(MP_INT* p, MP_INT* q, MP_INT* g, int32_t L, int32_t N);

// p and g present, 2 <= q of at most DSA_MAX_ORDER_BITS bits.
bool usable_domain(const MP_INT* p, const MP_INT* q, const MP_INT* g);
// 1 < v < p: what a public value or a generator must be before it is
// raised to a power, so that 0, 1 and values beyond p never stand in for
// a real key.
bool element_in_range(const MP_INT* v, const MP_INT* p);
// The checks of a signing key and of a verifying key (the generator in
// (1, p) for both).
bool can_sign(const MP_INT* x, const MP_INT* p, const MP_INT* q, const MP_INT* g);
bool can_verify(const MP_INT* y, const MP_INT* p, const MP_INT* q, const MP_INT* g);

// Octets of a's magnitude.
int32_t octets_of(const MP_INT* a);

// A key form whose first octet (the constructed bit ignored) is 02.
bool is_bare_integer(const uint8_t* der, int32_t length);
// Reads a bare INTEGER into `into` (its magnitude); octets after it are
// not examined.
bool read_bare_integer(MP_INT* into, const uint8_t* der, int32_t length);

}  // namespace dsa::detail
