// ARIA, the 128-bit block cipher of RFC 5794, with 12, 14 or 16 rounds for
// 16, 24 or 32-byte keys. Round keys are R + 1 blocks of 16 bytes in round
// order, in a caller's buffer of at least (R + 1) * 16 bytes; the rounds R
// are not stored and every call must pass the R the keys were made with.
#pragma once

#include <cstdint>

inline constexpr int ARIA_BLOCK_SIZE = 16;
// Room for the round keys of every key size.
inline constexpr int ARIA_ROUND_KEYS_SIZE = (16 + 1) * ARIA_BLOCK_SIZE;

// Encryption and decryption round keys for a key of 16, 24 or 32 bytes
// (R 12, 14 or 16). Any other R writes nothing.
void ARIA_SetEncryptKey(const uint8_t* key, uint8_t* roundKeys, int32_t rounds);
void ARIA_SetDecryptKey(const uint8_t* key, uint8_t* roundKeys, int32_t rounds);

// One block through R rounds, encrypting or decrypting by the round keys
// given; in and out may be the same. Any R but 12, 14 or 16 writes nothing.
void ARIA_Crypt(const uint8_t in[16], const uint8_t* roundKeys, uint8_t out[16], int32_t rounds);

// CBC and ECB over length bytes; 0, or -1 when a pointer is null, length is
// not positive or R is not 12, 14 or 16. A trailing partial block is
// zero-extended: encryption writes a whole block (out must have room for
// length rounded up to 16, up to 15 bytes past the data), decryption only
// its length; the ...Blocks forms alike. The IV is read, never written; the
// ECB functions ignore it.
int ARIA_CBCEncrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t iv[16], int32_t rounds);
int ARIA_CBCDecrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t iv[16], int32_t rounds);
int ARIA_ECBEncrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t* iv, int32_t rounds);
int ARIA_ECBDecrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t* iv, int32_t rounds);
int ARIA_ECBEncryptBlocks(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                          int32_t rounds);
int ARIA_ECBDecryptBlocks(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                          int32_t rounds);
