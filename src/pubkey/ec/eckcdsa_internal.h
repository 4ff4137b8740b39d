// The EC-KCDSA value generator from a given seed, for the tests that check it.
#pragma once

#include <span>

#include "pubkey/ec/eckcdsa.h"
#include "pubkey/mp/mp_int.h"

namespace ec::detail {

// The value generator from a given XSEED (and seed key, may be empty):
// value = G(XVAL, 2u) mod n, which may be zero.
bool kcdsa_value(EC_CURVE_ID curve, const MP_INT* xseed, std::span<const uint8_t> seedKey,
                 const MP_INT* n, MP_INT* value);

}  // namespace ec::detail
