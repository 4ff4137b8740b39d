// AES (FIPS 197) with 128, 192 and 256-bit keys: key expansion, block
// functions, and ECB and CBC in place on whole 16-byte blocks.
#pragma once

#include <cstdint>

inline constexpr int AES_BLOCK_SIZE = 16;
// Round-key words for the longest key: 4 * (14 + 1).
inline constexpr int AES_MAX_ROUND_KEY_WORDS = 60;

// Round keys into roundKeys[AES_MAX_ROUND_KEY_WORDS]; returns the number of
// rounds (10, 12 or 14 for 128, 192 or 256 key bits), or 0 for any other bit
// count, writing nothing. The decryption keys are those of the equivalent
// inverse cipher.
int AES_SetEncryptKey(uint32_t* roundKeys, const uint8_t* key, int32_t keyBits);
int AES_SetDecryptKey(uint32_t* roundKeys, const uint8_t* key, int32_t keyBits);

// One block (in and out may be the same); nothing for an invalid bit count.
void AES_EncryptBlock(const uint32_t* roundKeys, int32_t keyBits, const uint8_t in[16],
                      uint8_t out[16]);
void AES_DecryptBlock(const uint32_t* roundKeys, int32_t keyBits, const uint8_t in[16],
                      uint8_t out[16]);

// The floor(length / 16) whole blocks of data, in place; bytes after them are
// left alone, and a length of 0 or less processes nothing. The IV is read,
// never written. 0, or -1 with nothing done when the key is not 16, 24 or
// 32 bytes or a pointer is null.
int AES_CBCEncrypt(const uint8_t* key, uint32_t keyLength, const uint8_t iv[16], uint8_t* data,
                   int32_t length);
int AES_CBCDecrypt(const uint8_t* key, uint32_t keyLength, const uint8_t iv[16], uint8_t* data,
                   int32_t length);
int AES_ECBEncrypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, int32_t length);
int AES_ECBDecrypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, int32_t length);
