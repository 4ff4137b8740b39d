// HAS-160 (TTAS.KO-12.0011/R2), the hash of KCDSA and EC-KCDSA, over a
// caller-owned state. Little-endian throughout: block words, length field
// and digest. No function fails or takes a context.
#pragma once

#include <cstdint>

inline constexpr uint32_t HAS160_BLOCK_SIZE = 64;
inline constexpr uint32_t HAS160_DIGEST_SIZE = 20;

// Plain data: callers copy it to fork a running digest.
struct HAS160_CTX {
  uint32_t countLow;                 // message bits hashed so far, low word
  uint32_t countHigh;                // high word
  uint32_t H[5];                     // chaining value
  uint8_t block[HAS160_BLOCK_SIZE];  // (count / 8) mod 64 bytes of a block not yet hashed
};

void HAS160_Init(HAS160_CTX* ctx);
// A length of 0 changes nothing (data may then be null).
void HAS160_Update(HAS160_CTX* ctx, const uint8_t* data, uint32_t length);
// Pads, writes the digest (H0..H4 little-endian); the state is spent.
void HAS160_Final(HAS160_CTX* ctx, uint8_t out[HAS160_DIGEST_SIZE]);
// The compression function on a chaining value and one 64-byte block.
void HAS160_Transform(uint32_t H[5], const uint8_t block[HAS160_BLOCK_SIZE]);
void HAS160_Digest(uint8_t out[HAS160_DIGEST_SIZE], const uint8_t* data, uint32_t length);
