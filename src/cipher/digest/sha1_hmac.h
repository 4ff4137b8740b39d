// HMAC-SHA1 (RFC 2104) as part of the SHA-1 unit, over its own record. It
// computes the same MAC as the MAC service's HMAC-SHA1. No function fails or
// takes a context.
#pragma once

#include <cstdint>

#include "cipher/digest/sha1.h"

// Plain data holding key material: the caller wipes it when done.
struct SHA1_HMAC_CTX {
  uint8_t keyBlock[SHA1_BLOCK_SIZE];  // the key, or its digest, zero-filled
  int32_t keyLength;                  // key bytes in keyBlock
  SHA1_CTX inner;                     // running hash of key block XOR 0x36 and the message
  SHA1_CTX outer;                     // hash of key block XOR 0x5c
};

// A key longer than 64 bytes is replaced by its SHA-1 digest. Negative
// lengths count as 0 here and in the update.
void SHA1_HMACInit(SHA1_HMAC_CTX* ctx, const uint8_t* key, int32_t keyLength);
void SHA1_HMACUpdate(SHA1_HMAC_CTX* ctx, const uint8_t* data, int32_t length);
void SHA1_HMACFinal(SHA1_HMAC_CTX* ctx, uint8_t out[SHA1_DIGEST_SIZE]);
void SHA1_HMAC(const uint8_t* data, int32_t length, const uint8_t* key, int32_t keyLength,
               uint8_t out[SHA1_DIGEST_SIZE]);
