// Checks and multiplications behind the dispatch by curve id.
#pragma once

#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_multiply.h"

namespace ec::detail {

// Whether a point is O or a point of the curve (coordinates in the field,
// as EC_DecodePoint leaves them, assumed).
bool valid_point(const CurveSpec& curve, const EC_POINT& p);

}  // namespace ec::detail
