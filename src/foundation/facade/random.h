// The random facade: fresh bytes from one of the crypto library's
// generators, for keys, IVs, salts and nonces.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

// The generator kinds.
enum T_RANDOM_KIND : int {
  T_RANDOM_DES = 0,  // the DES-based (ANSI X9.17) generator
  T_RANDOM_MD5 = 1,  // the MD5-based hash-chain generator
};

// The most bytes one call gives.
inline constexpr uint32_t T_RANDOM_MAX_BYTES = 1000;

// 0 and `length` random bytes in *out (a new block; 0 bytes give an empty
// one). -1 for a null context or when the generator fails (an unknown
// kind); 30000 no session marker or a null out; 30002 more than
// T_RANDOM_MAX_BYTES asked for; 20006 no memory. Only 30000, 30002 and 20006
// are stored. *out is empty on failure.
int T_GenerateRandom(T_CONTEXT* ctx, int kind, uint32_t length, CSSM_DATA* out);
