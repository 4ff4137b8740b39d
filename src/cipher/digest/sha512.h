// SHA-384 and SHA-512 (FIPS 180-2) over a caller-owned state. The two share
// the state record, the update and the compression; they differ in initial
// value and digest length. No function fails or takes a context.
#pragma once

#include <cstdint>

inline constexpr uint32_t SHA512_BLOCK_SIZE = 128;
inline constexpr uint32_t SHA384_DIGEST_SIZE = 48;
inline constexpr uint32_t SHA512_DIGEST_SIZE = 64;

// Plain data: callers copy it to fork a running digest.
struct SHA512_CTX {
  uint64_t H[8];                     // chaining value
  uint32_t count[4];                 // 128-bit count of message bits, least significant word first
  uint8_t block[SHA512_BLOCK_SIZE];  // (count / 8) mod 128 bytes of a block not yet hashed
};

void SHA384_Init(SHA512_CTX* ctx);
void SHA512_Init(SHA512_CTX* ctx);
// A length of 0 changes nothing (data may then be null). SHA384_Update is
// the same operation as SHA512_Update.
void SHA384_Update(SHA512_CTX* ctx, const uint8_t* data, uint32_t length);
void SHA512_Update(SHA512_CTX* ctx, const uint8_t* data, uint32_t length);
// Pad and write the first six (SHA-384) or all eight chaining words,
// big-endian; the state is spent.
void SHA384_Final(SHA512_CTX* ctx, uint8_t out[SHA384_DIGEST_SIZE]);
void SHA512_Final(SHA512_CTX* ctx, uint8_t out[SHA512_DIGEST_SIZE]);
// The compression function on one 128-byte block and the state's chaining value.
void SHA512_Transform(const uint8_t block[SHA512_BLOCK_SIZE], SHA512_CTX* ctx);
// One-shots; *outLength (when given) becomes 48 or 64.
void SHA384_Digest(uint8_t out[SHA384_DIGEST_SIZE], uint32_t* outLength, const uint8_t* data,
                   uint32_t length);
void SHA512_Digest(uint8_t out[SHA512_DIGEST_SIZE], uint32_t* outLength, const uint8_t* data,
                   uint32_t length);
