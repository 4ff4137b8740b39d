// Checks and multiplications behind the dispatch by curve id.
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_multiply.h"

namespace ec::detail {

// Whether a point is O or a point of the curve (coordinates in the field,
// as EC_DecodePoint leaves them, assumed).
bool valid_point(const CurveSpec& curve, const EC_POINT& p);

// r = kP for a point of the curve and a six-word k. The secret form (what
// EC_ScalarMultiply runs) takes the same time and reads the same memory
// for every k; the public form runs the curve's fast path (the Koblitz
// method on sect163k1, EC2_Multiply on the other binary curves,
// ECP_Multiply on secp160r1), whose time follows k: for the scalars of a
// verification only. False when the arithmetic refuses (it does not for
// the six curves).
bool multiply_secret(const CurveSpec& curve, const EC_POINT& p, const uint32_t* k, EC_POINT& r);
bool multiply_public(const CurveSpec& curve, const EC_POINT& p, const uint32_t* k, EC_POINT& r);
// r = aP + bQ for public six-word a and b (the scalars of a verification),
// both walked together on the curve's fast path so that they share the
// doublings (or Frobenius steps). False when the arithmetic refuses.
bool combine_public(const CurveSpec& curve, const EC_POINT& p, const uint32_t* a, const EC_POINT& q,
                    const uint32_t* b, EC_POINT& r);

}  // namespace ec::detail
