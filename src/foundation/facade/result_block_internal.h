// Hands a facade's result to the caller as a toolkit block.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "env/context.h"
#include "env/cssm_data.h"
#include "env/result.h"

namespace facade {

// The input bytes of a CSSM_DATA; an empty span for a null or empty buffer.
std::span<const uint8_t> view(const CSSM_DATA& data);

// Puts a new T_Alloc copy of the bytes into *out (one spare zero byte
// follows them, so a decrypted text is also a C string). 0, or 20006 with
// *out emptied when memory is exhausted.
int deliver(T_CONTEXT* ctx, std::span<const uint8_t> bytes, CSSM_DATA* out);

// Runs a facade's body. Exceptions never leave a facade: memory exhausted
// inside the body (the only thing that throws there) is 20006.
template <class Body>
int guarded(Body&& body) noexcept {
  return TI_Guarded(std::forward<Body>(body));
}

// Empties *out without freeing: the caller's block, if any, stays theirs.
inline void clear(CSSM_DATA* out) {
  if (out != nullptr) *out = CSSM_DATA{0, nullptr};
}

}  // namespace facade
