// SHA-256 (FIPS 180-2) over a caller-owned state. No function fails or takes
// a context.
#pragma once

#include <cstdint>

inline constexpr uint32_t SHA256_BLOCK_SIZE = 64;
inline constexpr uint32_t SHA256_DIGEST_SIZE = 32;

// Plain data: callers copy it to fork a running digest.
struct SHA256_CTX {
  uint32_t H[8];                     // chaining value
  uint32_t countLow;                 // message bits hashed so far, low word
  uint32_t countHigh;                // high word
  uint8_t block[SHA256_BLOCK_SIZE];  // (count / 8) mod 64 bytes of a block not yet hashed
};

void SHA256_Init(SHA256_CTX* ctx);
// A length of 0 changes nothing (data may then be null).
void SHA256_Update(SHA256_CTX* ctx, const uint8_t* data, uint32_t length);
// Pads, writes the digest (H0..H7 big-endian); the state is spent.
void SHA256_Final(SHA256_CTX* ctx, uint8_t out[SHA256_DIGEST_SIZE]);
// The compression function on one 64-byte block and a chaining value.
void SHA256_Transform(const uint8_t block[SHA256_BLOCK_SIZE], uint32_t H[8]);
// One-shot; *outLength (when given) becomes 32.
void SHA256_Digest(uint8_t out[SHA256_DIGEST_SIZE], uint32_t* outLength, const uint8_t* data,
                   uint32_t length);
