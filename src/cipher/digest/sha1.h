// SHA-1 (FIPS 180-2) over a caller-owned state, and the FIPS 186-2 G
// function built on its compression. No function fails or takes a context.
#pragma once

#include <cstdint>

inline constexpr uint32_t SHA1_BLOCK_SIZE = 64;
inline constexpr uint32_t SHA1_DIGEST_SIZE = 20;

// Plain data: callers copy it to fork a running digest (HMAC keeps its
// prepared inner and outer states this way).
struct SHA1_CTX {
  uint32_t countLow;               // message bits hashed so far, low word
  uint32_t countHigh;              // high word
  uint8_t block[SHA1_BLOCK_SIZE];  // (count / 8) mod 64 bytes of a block not yet hashed
  uint32_t H[5];                   // chaining value
};

void SHA1_Init(SHA1_CTX* ctx);
// A length of 0 changes nothing (data may then be null).
void SHA1_Update(SHA1_CTX* ctx, const uint8_t* data, uint32_t length);
// Pads, writes the digest (H0..H4 big-endian); the state is spent.
void SHA1_Final(SHA1_CTX* ctx, uint8_t out[SHA1_DIGEST_SIZE]);
// The compression function on a chaining value and one block given as 16
// words already read most significant byte first.
void SHA1_Transform(uint32_t H[5], const uint32_t block[16]);
void SHA1_Digest(uint8_t out[SHA1_DIGEST_SIZE], const uint8_t* data, uint32_t length);

// G(t, c) of FIPS 186-2 Appendix 3 with t the SHA-1 initial value: one
// compression of the 64-byte block, no padding. The caller puts its XVAL in
// the first bytes of the block and zeroes the rest. out may be the block.
void SHA1_G(uint8_t out[SHA1_DIGEST_SIZE], const uint8_t block[SHA1_BLOCK_SIZE]);
// As SHA1_G, but starting from the chaining value in the block's first 20
// bytes (each word least significant byte first); the whole block is then
// compressed.
void SHA1_GBlockIV(uint8_t out[SHA1_DIGEST_SIZE], const uint8_t block[SHA1_BLOCK_SIZE]);
