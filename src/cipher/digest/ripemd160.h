// RIPEMD-160 (ISO/IEC 10118-3) over a caller-owned state. No function fails
// or takes a context.
#pragma once

#include <cstdint>

inline constexpr uint32_t RIPEMD160_BLOCK_SIZE = 64;
inline constexpr uint32_t RIPEMD160_DIGEST_SIZE = 20;

// Plain data: callers copy it to fork a running digest.
struct RIPEMD160_CTX {
  uint32_t countLow;   // message bits hashed so far, low word
  uint32_t countHigh;  // high word
  uint32_t H[5];       // chaining value
  uint32_t X[16];      // the incomplete block, bytes packed least significant first
  int32_t count;       // bytes held in X, 0 to 63
};

void RIPEMD160_Init(RIPEMD160_CTX* ctx);
// A length of 0 changes nothing (data may then be null).
void RIPEMD160_Update(RIPEMD160_CTX* ctx, const uint8_t* data, uint32_t length);
// Pads, writes the digest (H little-endian); the state is spent.
void RIPEMD160_Final(RIPEMD160_CTX* ctx, uint8_t out[RIPEMD160_DIGEST_SIZE]);
// Compresses byteCount / 64 consecutive blocks given as words (bytes packed
// least significant first), and one block when byteCount is below 64.
void RIPEMD160_Transform(uint32_t H[5], const uint32_t* X, uint32_t byteCount);
void RIPEMD160_Digest(uint8_t out[RIPEMD160_DIGEST_SIZE], const uint8_t* data, uint32_t length);
