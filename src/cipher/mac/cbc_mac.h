// CBC-MAC under DES and under two-key triple DES, as the MAC service runs
// it (FIPS 113 / ANSI X9.9 style): CBC encryption from a zero chaining value
// over the message padded with zero bytes, the last cipher block in full as
// the MAC. A message whose length is already a multiple of 8 (the empty one
// included) gets one more all-zero block: peers compute the same MAC.
//
// The key is a service key whose KeyData is the DES key schedule (128
// bytes) or the two schedules of a two-key triple-DES key (256 bytes), as
// the cipher descriptors' key slots make them. The service hands the slots
// its 8-byte chunk buffer and the chaining area of the context.
#pragma once

#include <cstdint>

#include "cipher/base/cssm_types.h"

inline constexpr uint32_t CBCMAC_CHUNK_SIZE = 8;

// Checks the key data's size (1031) and zeroes chunk and chaining value.
int DES_CspMacInit(const CSSM_KEY* key, void** state, uint8_t* chunk, uint8_t* chaining);
int DES3_CspMacInit(const CSSM_KEY* key, void** state, uint8_t* chunk, uint8_t* chaining);

// chaining = E(chunk XOR chaining); the chunk is zeroed. -1 for unusable
// key data.
int DES_CspMacUpdate(const CSSM_KEY* key, void* state, uint8_t* chunk, uint8_t* chaining);
int DES3_CspMacUpdate(const CSSM_KEY* key, void* state, uint8_t* chunk, uint8_t* chaining);

// Absorbs the last chunk (its `count` bytes, zero-completed) and writes the
// MAC (see cipher/mac/mac_output_internal.h for the buffer). On failure (1010, 1011;
// 1095 for unusable key data) nothing is absorbed.
int DES_CspMacFinal(const CSSM_KEY* key, CSSM_DATA* mac, void* state, uint8_t* chunk,
                    uint32_t count, uint8_t* chaining);
int DES3_CspMacFinal(const CSSM_KEY* key, CSSM_DATA* mac, void* state, uint8_t* chunk,
                     uint32_t count, uint8_t* chaining);

// As the final, then compares: 0 when the given MAC's first 8 bytes are the
// MAC, -1 (no code) when not.
int DES_CspMacVerify(const CSSM_KEY* key, const CSSM_DATA* mac, void* state, uint8_t* chunk,
                     uint32_t count, uint8_t* chaining);
int DES3_CspMacVerify(const CSSM_KEY* key, const CSSM_DATA* mac, void* state, uint8_t* chunk,
                      uint32_t count, uint8_t* chaining);
