// HMAC (RFC 2104) over SHA-1, SHA-256 and MD5, as direct functions on a
// record the caller keeps (on its stack, usually). No function fails or
// returns a code; the toolkit context of the SHA functions is not read.
//
// The SHA records keep the key's prepared inner and outer states, so after
// a final, an init with a null key starts the next message under the same
// key without hashing the key again. The records hold key material: wipe
// them when done.
#pragma once

#include <cstdint>

#include "cipher/digest/md5.h"
#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"

struct T_CONTEXT;

struct HMAC_SHA1_CTX {
  SHA1_CTX working;                   // inner hash of the current message
  SHA1_CTX inner;                     // after the key block XOR 0x36
  SHA1_CTX outer;                     // after the key block XOR 0x5c
  uint32_t keyLength;                 // key bytes in keyBlock: the key's, or 20 for a hashed key
  uint8_t keyBlock[SHA1_BLOCK_SIZE];  // the key, or its digest, zero-filled
};

struct HMAC_SHA256_CTX {
  SHA256_CTX working;
  SHA256_CTX inner;
  SHA256_CTX outer;
  uint32_t keyLength;  // the key's length, or 32 for a hashed key
  uint8_t keyBlock[SHA256_BLOCK_SIZE];
};

struct HMAC_MD5_CTX {
  uint8_t keyBlock[MD5_BLOCK_SIZE];
  int32_t keyLength;  // the key's length, or 16 for a hashed key
  MD5_CTX inner;      // running inner hash of the message
  MD5_CTX outer;      // after the key block XOR 0x5c
};

// With a key (a longer one than 64 bytes is replaced by its digest; a
// negative length counts as 0): prepares the key block and both pad states.
// Always: starts a new message. A null record is ignored by every function.
void HMAC_SHA1_Init(T_CONTEXT* context, HMAC_SHA1_CTX* hmac, const uint8_t* key, int32_t keyLength);
void HMAC_SHA1_Update(T_CONTEXT* context, HMAC_SHA1_CTX* hmac, const uint8_t* data, int32_t length);
// Writes the 20-byte MAC and, when outLength is given, 20 into it.
void HMAC_SHA1_Final(T_CONTEXT* context, HMAC_SHA1_CTX* hmac, uint8_t out[SHA1_DIGEST_SIZE],
                     uint32_t* outLength);

void HMAC_SHA256_Init(T_CONTEXT* context, HMAC_SHA256_CTX* hmac, const uint8_t* key,
                      int32_t keyLength);
void HMAC_SHA256_Update(T_CONTEXT* context, HMAC_SHA256_CTX* hmac, const uint8_t* data,
                        int32_t length);
void HMAC_SHA256_Final(T_CONTEXT* context, HMAC_SHA256_CTX* hmac, uint8_t out[SHA256_DIGEST_SIZE],
                       uint32_t* outLength);

// HMAC-MD5 needs its key at every init.
void HMAC_MD5_Init(HMAC_MD5_CTX* hmac, const uint8_t* key, int32_t keyLength);
void HMAC_MD5_Update(HMAC_MD5_CTX* hmac, const uint8_t* data, uint32_t length);
void HMAC_MD5_Final(HMAC_MD5_CTX* hmac, uint8_t out[MD5_DIGEST_SIZE]);
void HMAC_MD5(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
              uint8_t out[MD5_DIGEST_SIZE]);
