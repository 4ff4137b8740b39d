// Masks for code whose running time must not depend on secret octets (the
// checks of decrypted padding): all ones for true, zero for false.
#pragma once

#include <cstdint>

namespace rsa::detail {

// Hides a value from the optimiser, so that mask arithmetic is not turned
// back into branches.
inline uint32_t value_barrier(uint32_t x) {
#if defined(__GNUC__)
  __asm__("" : "+r"(x));
#endif
  return x;
}

inline uint32_t ct_is_zero(uint32_t x) { return value_barrier(0u - ((~x & (x - 1)) >> 31)); }
inline uint32_t ct_eq(uint32_t a, uint32_t b) { return ct_is_zero(a ^ b); }
// a < b, both below 2^31.
inline uint32_t ct_lt(uint32_t a, uint32_t b) { return value_barrier(0u - ((a - b) >> 31)); }
inline uint32_t ct_select(uint32_t mask, uint32_t a, uint32_t b) {
  return (mask & a) | (~mask & b);
}

}  // namespace rsa::detail
