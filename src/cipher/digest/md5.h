// MD5 (RFC 1321) over a caller-owned state, and the keyed variant of its
// compression and finalisation that MD5-MAC is built on. No function fails
// or takes a context.
#pragma once

#include <cstdint>

inline constexpr uint32_t MD5_BLOCK_SIZE = 64;
inline constexpr uint32_t MD5_DIGEST_SIZE = 16;
inline constexpr uint32_t MD5MAC_KEY_SIZE = 16;

// Plain data: callers copy it to fork a running digest.
struct MD5_CTX {
  uint32_t countLow;              // message bits hashed so far, low word
  uint32_t countHigh;             // high word
  uint32_t state[4];              // chaining value A, B, C, D
  uint8_t block[MD5_BLOCK_SIZE];  // (count / 8) mod 64 bytes of a block not yet hashed
};

void MD5_Init(MD5_CTX* ctx);
// A length of 0 changes nothing (data may then be null).
void MD5_Update(MD5_CTX* ctx, const uint8_t* data, uint32_t length);
// Pads, writes the digest (A..D little-endian); the state is spent.
void MD5_Final(MD5_CTX* ctx, uint8_t out[MD5_DIGEST_SIZE]);
// The compression function on a chaining value and one block given as 16
// words already read least significant byte first.
void MD5_Transform(uint32_t state[4], const uint32_t block[16]);
void MD5_Digest(uint8_t out[MD5_DIGEST_SIZE], const uint8_t* data, uint32_t length);
// The chaining value as it stands (A..D little-endian): no padding, no
// finalisation.
void MD5_GetState(const MD5_CTX* ctx, uint8_t out[MD5_DIGEST_SIZE]);

// The keyed variant. The step key's word j (bytes 4j..4j+3, least
// significant first) is added to the additive constant of every step of
// round j + 1; an all-zero step key gives plain MD5.
//
// Bit count 0, chaining value = the 16 key bytes read as four words.
void MD5MAC_SetState(MD5_CTX* ctx, const uint8_t key[MD5MAC_KEY_SIZE]);
// As MD5_Update, compressing with the keyed variant.
void MD5MAC_Update(MD5_CTX* ctx, const uint8_t* data, uint32_t length,
                   const uint8_t stepKey[MD5MAC_KEY_SIZE]);
void MD5MAC_Transform(uint32_t state[4], const uint32_t block[16],
                      const uint8_t stepKey[MD5MAC_KEY_SIZE]);
// As MD5_Final, but the padding bytes are the first bytes of padSource
// instead of 0x80 and zeros, and the compression is the keyed variant.
// Writes all 16 bytes of the chaining value.
void MD5MAC_Final(MD5_CTX* ctx, uint8_t out[MD5_DIGEST_SIZE],
                  const uint8_t padSource[MD5_BLOCK_SIZE], const uint8_t stepKey[MD5MAC_KEY_SIZE]);
