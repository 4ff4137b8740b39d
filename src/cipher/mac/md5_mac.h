// MD5-MAC as the MAC service computes it: the MDx-MAC construction over the
// keyed MD5 variant, with three departures from the published MD5-MAC that
// are part of the value peers compute and check:
// - one U = T0 T1 T2 T0 T1 T2 serves all three derived keys (the published
//   construction rotates the constants), so K0 = K1 = K2;
// - the padding bytes of the last block are the first bytes of the final
//   block F = K2 | K2^T0 | K2^T1 | K2^T2 instead of 0x80 and zeros;
// - F is not processed as a block of its own after the length.
// The MAC is the first 8 bytes of the resulting chaining value.
//
// The key is a service key whose KeyData holds the raw key bytes (at least
// one; they are repeated, or cut, to 16). What the key derives lives in the
// state each context gets at its init, so MACs under different keys may be
// interleaved. The service hands the slots its 16-byte chunk buffer.
#pragma once

#include <cstdint>

#include "cipher/base/cssm_types.h"

inline constexpr uint32_t MD5MAC_CHUNK_SIZE = 16;

// Allocates and keys the state (1032 for empty key data, 1010 no memory).
int MD5MAC_CspInit(const CSSM_KEY* key, void** state, uint8_t* chunk, uint8_t* chaining);
// Absorbs one 16-byte chunk. -1 without a state.
int MD5MAC_CspUpdate(const CSSM_KEY* key, void* state, uint8_t* chunk, uint8_t* chaining);
// Absorbs the last `count` bytes and writes the MAC (see
// cipher/mac/mac_output_internal.h for the buffer); the state is spent. On failure
// (1010, 1011; 1095 without a state) nothing is absorbed.
int MD5MAC_CspFinal(const CSSM_KEY* key, CSSM_DATA* mac, void* state, uint8_t* chunk,
                    uint32_t count, uint8_t* chaining);
// As the final, then compares: 0 when the given MAC's first 8 bytes are the
// MAC, -1 (no code) when not.
int MD5MAC_CspVerify(const CSSM_KEY* key, const CSSM_DATA* mac, void* state, uint8_t* chunk,
                     uint32_t count, uint8_t* chaining);
// Wipes and frees a state made by the init; null is ignored.
void MD5MAC_CspRelease(void* state);
