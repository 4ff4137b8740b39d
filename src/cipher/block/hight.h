// HIGHT, the 64-bit lightweight block cipher (ISO/IEC 18033-3), with a
// 128-bit key. Byte i of a block is the standard's P_i (P0 the least
// significant byte) and byte i of the key is MK_i: the order of KISA's
// reference code, the reverse of the order the standard prints.
#pragma once

#include <cstdint>

inline constexpr int HIGHT_BLOCK_SIZE = 8;
inline constexpr int HIGHT_KEY_SIZE = 16;
// MK0..MK15 (the whitening keys are read from them), then SK0..SK127.
inline constexpr int HIGHT_KEY_SCHEDULE_SIZE = 16 + 128;

// One stream in ECB or CBC with PKCS#5 padding, kept by the caller.
struct HIGHT_CTX {
  uint32_t encrypt;              // 1 encrypt, 0 decrypt
  uint8_t iv[HIGHT_BLOCK_SIZE];  // CBC chaining value
  uint8_t keySchedule[HIGHT_KEY_SCHEDULE_SIZE];
  uint8_t partial[HIGHT_BLOCK_SIZE];  // input not yet forming a block
  uint32_t partialCount;
  uint8_t heldBlock[HIGHT_BLOCK_SIZE];  // decryption: the last block, for the padding check
  uint32_t held;
};

void HIGHT_SetKey(const uint8_t key[16], uint8_t keySchedule[HIGHT_KEY_SCHEDULE_SIZE]);
// One block; in and out may be the same.
void HIGHT_EncryptBlock(const uint8_t in[8], uint8_t out[8], const uint8_t* keySchedule);
void HIGHT_DecryptBlock(const uint8_t in[8], uint8_t out[8], const uint8_t* keySchedule);

// ECB and CBC over length bytes (encrypt 1, decrypt 0). CBC reads the IV and
// leaves the last ciphertext block in it. A trailing partial block is
// zero-extended: encryption writes a whole block for it, so out needs room
// for length rounded up to 8, decryption writes only its length. The ECB IV
// is not used.
void HIGHT_ECBProcess(const uint8_t* keySchedule, uint32_t encrypt, const uint8_t* iv,
                      const uint8_t* in, uint32_t length, uint8_t* out);
void HIGHT_CBCProcess(const uint8_t* keySchedule, uint32_t encrypt, uint8_t iv[8],
                      const uint8_t* in, uint32_t length, uint8_t* out);

// Streaming: 1 for success, 0 for failure. Encryption writes at most the
// input so far rounded up to 8 plus 8; decryption keeps its last block back
// (written to out, not counted) until the final checks and strips the
// padding. An update of 0 bytes succeeds and changes nothing (in and out may
// then be null); a negative length fails.
int HIGHT_ECBInit(HIGHT_CTX* ctx, uint32_t encrypt, const uint8_t key[16], uint32_t unused);
int HIGHT_CBCInit(HIGHT_CTX* ctx, uint32_t encrypt, const uint8_t key[16], const uint8_t iv[8]);
int HIGHT_ECBUpdate(HIGHT_CTX* ctx, const uint8_t* in, int32_t length, uint8_t* out,
                    uint32_t* outLength);
int HIGHT_CBCUpdate(HIGHT_CTX* ctx, const uint8_t* in, int32_t length, uint8_t* out,
                    uint32_t* outLength);
int HIGHT_ECBFinal(HIGHT_CTX* ctx, uint8_t* out, uint32_t* outLength);
int HIGHT_CBCFinal(HIGHT_CTX* ctx, uint8_t* out, uint32_t* outLength);

// The steps behind the updates, by direction.
int HIGHT_ECBUpdateBlocks(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                          uint32_t* outLength);
int HIGHT_CBCUpdateBlocks(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                          uint32_t* outLength);
int HIGHT_ECBUpdateDecrypt(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                           uint32_t* outLength);
int HIGHT_CBCUpdateDecrypt(HIGHT_CTX* ctx, const uint8_t* in, uint32_t length, uint8_t* out,
                           uint32_t* outLength);

// One-shot init, update and final: the output length, or 0 on any failure.
// The empty message encrypts to one block of padding (8). Decryption leaves
// every decrypted byte in out, the padding included, and returns the length
// without the padding, which is 0 for the empty message too: use the
// ...DecryptEx forms below to tell that from a failure.
uint32_t HIGHT_ECBEncrypt(const uint8_t key[16], uint32_t unused, const uint8_t* in,
                          uint32_t length, uint8_t* out);
uint32_t HIGHT_ECBDecrypt(const uint8_t key[16], uint32_t unused, const uint8_t* in,
                          uint32_t length, uint8_t* out);
uint32_t HIGHT_CBCEncrypt(const uint8_t key[16], const uint8_t iv[8], const uint8_t* in,
                          uint32_t length, uint8_t* out);
uint32_t HIGHT_CBCDecrypt(const uint8_t key[16], const uint8_t iv[8], const uint8_t* in,
                          uint32_t length, uint8_t* out);

// One-shot decryption in the streaming functions' convention: 1 with the
// plaintext length in *outLength (0 for the empty message), or 0 on any
// failure. out receives what the forms above write.
int HIGHT_ECBDecryptEx(const uint8_t key[16], uint32_t unused, const uint8_t* in, uint32_t length,
                       uint8_t* out, uint32_t* outLength);
int HIGHT_CBCDecryptEx(const uint8_t key[16], const uint8_t iv[8], const uint8_t* in,
                       uint32_t length, uint8_t* out, uint32_t* outLength);
