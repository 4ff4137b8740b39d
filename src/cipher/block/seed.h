// SEED, the 128-bit block cipher of RFC 4269: key schedule, block functions
// and modes over byte buffers. No state of its own, no allocation, no result:
// pointers must be valid, and in and out may be the same buffer.
#pragma once

#include <cstdint>

// The 32 round keys K1,0, K1,1, ..., K16,1 in round order.
struct SEED_KEY_SCHEDULE {
  uint32_t roundKeys[32];
};

inline constexpr int SEED_BLOCK_SIZE = 16;
inline constexpr int SEED_KEY_SIZE = 16;

void SEED_SetKey(SEED_KEY_SCHEDULE* schedule, const uint8_t key[16]);

// One block in place. The four words are the block's bytes loaded
// little-endian, as the mode functions load them; the result is stored back
// the same way, so bytes in give the standard's bytes out.
void SEED_EncryptBlock(uint32_t block[4], const SEED_KEY_SCHEDULE* schedule);
void SEED_DecryptBlock(uint32_t block[4], const SEED_KEY_SCHEDULE* schedule);

// ECB and CBC over length bytes. A trailing partial block is zero-extended:
// encryption writes a whole block for it (out must have room for length
// rounded up to 16, up to 15 bytes past the data), decryption writes only
// its length. The IV is read, never written.
void SEED_ECBEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length);
void SEED_ECBDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length);
void SEED_CBCEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length, const uint8_t iv[16]);
void SEED_CBCDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length, const uint8_t iv[16]);

// CBC whose trailing partial block is XORed with the encryption of the last
// chaining value instead of being block-encrypted. Encryption writes a whole
// block for it, decryption only its length.
void SEED_CBCResidueEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                            uint32_t length, const uint8_t iv[16]);
void SEED_CBCResidueDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                            uint32_t length, const uint8_t iv[16]);

// n-bit CFB and OFB, n = feedbackBits from 1 to 128 (other values do
// nothing). Each step consumes b = (n + 7) / 8 bytes; bytes that do not fill
// a step are left alone. The register ends up back in iv. When n is not a
// multiple of 8 a step carries n bits in its b bytes, the low n bits of the
// b bytes read least significant byte first: the input's other bits are
// ignored and the output's are written as 0. That is by design, not data
// lost by accident: a caller packs n bits per b bytes. (The 64-bit ciphers'
// CFB and OFB XOR all b bytes instead; see modes64.h.)
void SEED_CFBEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16]);
void SEED_CFBDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16]);
void SEED_OFBCrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                   int32_t feedbackBits, uint32_t length, uint8_t iv[16]);
// The last argument is not used.
void SEED_OFBEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16], void* unused);
void SEED_OFBDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16], void* unused);
