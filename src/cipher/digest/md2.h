// MD2 (RFC 1319) over a caller-owned state. No function fails or takes a
// context.
#pragma once

#include <cstdint>

inline constexpr uint32_t MD2_BLOCK_SIZE = 16;
inline constexpr uint32_t MD2_DIGEST_SIZE = 16;

// Plain data. State and checksum keep one byte per word (the low byte).
struct MD2_CTX {
  int32_t count;                  // bytes held in block, 0 to 15
  uint8_t block[MD2_BLOCK_SIZE];  // the current, incomplete block
  uint32_t state[16];
  uint32_t checksum[16];
};

void MD2_Init(MD2_CTX* ctx);
// A length of 0 changes nothing (data may then be null).
void MD2_Update(MD2_CTX* ctx, const uint8_t* data, uint32_t length);
// Pads, hashes the checksum, writes the 16 state bytes; the state is spent.
void MD2_Final(MD2_CTX* ctx, uint8_t out[MD2_DIGEST_SIZE]);
// Compresses one 16-byte block into the state and the checksum.
void MD2_Transform(MD2_CTX* ctx, const uint8_t block[MD2_BLOCK_SIZE]);
void MD2_Digest(uint8_t out[MD2_DIGEST_SIZE], const uint8_t* data, uint32_t length);
