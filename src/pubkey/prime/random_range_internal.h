// Nonces and private values drawn at the width of their bound, so that
// nothing about their length shows on the way to the arithmetic.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"

namespace prime::detail {

// out[0..words-1] = a value drawn uniformly from [1, n - 1], for n >= 2 of
// at most `words` words. Draws of n's bit length are taken until one falls
// in the range; each is compared with n by masks, so a draw's time tells
// nothing of the one that is kept. False for an n outside those limits.
bool random_below(uint32_t* out, int32_t words, const MP_INT* n);

// Where random_below takes its values from, when set: the tests replay
// the nonces of published vectors, and the timing check chooses them.
// The source writes `words` words of a value in [1, n - 1] and returns 1,
// or 0 to refuse the draw. No header of the library declares the variable
// that holds it: only test programs set it.
using RangeSource = int (*)(uint32_t* out, int32_t words, const MP_INT* n);

}  // namespace prime::detail
