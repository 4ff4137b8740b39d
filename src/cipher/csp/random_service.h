// Random generation on a random-generation context (type 6) of the crypto
// service layer, and its two descriptors: 46 the MD5-based (hash-chain)
// generator, 48 the DES-based (block-cipher) one.
#pragma once

#include <cstdint>

#include "cipher/csp/context.h"

struct CSP_RANDOM_DESCRIPTOR {
  // Fills the output's Length bytes at Data. 0, or -1 for a null output.
  int (*generateSlot)(CSSM_DATA* output);
};

const CSP_RANDOM_DESCRIPTOR* CSP_GetMD5RandomDescriptor();
const CSP_RANDOM_DESCRIPTOR* CSP_GetDESRandomDescriptor();

// RNG_GenerateBytes kind 0 and kind 1 over the output.
int MD5Random_CspGenerate(CSSM_DATA* output);
int DESRandom_CspGenerate(CSSM_DATA* output);

// 0 and the descriptor of id 46 or 48; another id: -1 with 1023, *out
// untouched.
int CSP_LookupRandomDescriptor(uint32_t algorithmId, const CSP_RANDOM_DESCRIPTOR** out);

// Fills `output` with the context's output-size attribute's number of random
// bytes and sets its Length to that number. 0, or -1 with: 1027 no context
// (or the copy of a given CSSM_CONTEXT failed; the copy is freed after use);
// 1026 not a random-generation context; 1047 no output-size attribute; 1029
// null output or output Data; 1046 output Length below the size; 1023
// unknown generator. The CSP handle is not examined.
int CSP_GenerateRandom(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                       CSSM_DATA* output);
