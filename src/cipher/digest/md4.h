// MD4 (RFC 1320) over a caller-owned state. No function fails or takes a
// context.
#pragma once

#include <cstdint>

inline constexpr uint32_t MD4_BLOCK_SIZE = 64;
inline constexpr uint32_t MD4_DIGEST_SIZE = 16;

// Plain data, the fields of MD5_CTX.
struct MD4_CTX {
  uint32_t countLow;              // message bits hashed so far, low word
  uint32_t countHigh;             // high word
  uint32_t state[4];              // chaining value A, B, C, D
  uint8_t block[MD4_BLOCK_SIZE];  // (count / 8) mod 64 bytes of a block not yet hashed
};

void MD4_Init(MD4_CTX* ctx);
// A length of 0 changes nothing (data may then be null).
void MD4_Update(MD4_CTX* ctx, const uint8_t* data, uint32_t length);
// Pads, writes the digest (A..D little-endian); the state is spent.
void MD4_Final(MD4_CTX* ctx, uint8_t out[MD4_DIGEST_SIZE]);
// The compression function on a chaining value and one 64-byte block.
void MD4_Transform(uint32_t state[4], const uint8_t block[MD4_BLOCK_SIZE]);
void MD4_Digest(uint8_t out[MD4_DIGEST_SIZE], const uint8_t* data, uint32_t length);
