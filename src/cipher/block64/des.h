// DES (FIPS 46-3) and triple DES in the encrypt-decrypt-encrypt form.
//
// The block functions take the 8-byte block as two 32-bit words, the first
// from bytes 0 to 3 and the second from bytes 4 to 7, each read least
// significant byte first; with that order they compute DES on the byte
// string exactly as FIPS 46-3 numbers its bits.
//
// Mode members (see modes64.h): DES_ECBEncrypt ... DES_OFBDecrypt over
// DES_EncryptBlock / DES_DecryptBlock, and DES3_ECBEncrypt ...
// DES3_OFBDecrypt over the two-key DES3_EncryptBlock2 / DES3_DecryptBlock2.
// Both OFB families advance the register by shifting in the key stream.
#pragma once

#include <cstdint>

#include "cipher/block64/modes64.h"

struct T_ASN1_SESSION;

// The 16 round keys, two words each, in the form the block functions read.
struct DES_KEY_SCHEDULE {
  uint32_t roundKeys[16][2];
};

// Two-key triple DES: the schedule of K1 (key bytes 0 to 7), then K2's.
struct DES3_KEY_SCHEDULE2 {
  DES_KEY_SCHEDULE k1;
  DES_KEY_SCHEDULE k2;
};
// Callers keep schedules as key data of these exact sizes.
static_assert(sizeof(DES_KEY_SCHEDULE) == 128 && sizeof(DES3_KEY_SCHEDULE2) == 256);

// Builds the schedule of an 8-byte key; parity bits are ignored and no key
// is refused. Always 1.
int DES_SetKey(DES_KEY_SCHEDULE* ks, const uint8_t* key);

// As DES_SetKey, but while the key check is on, refuses a key with a byte of
// even parity (-1) or one of the 16 weak and semi-weak keys (-2), leaving
// the schedule unchanged. 0 when the schedule was built.
int DES_SetKeyChecked(const uint8_t* key, DES_KEY_SCHEDULE* ks);

// The process-wide key check of DES_SetKeyChecked; off unless turned on.
void DES_SetKeyCheck(bool on);

// K1 from key bytes 0 to 7, K2 from bytes 8 to 15.
void DES3_SetKey2(DES3_KEY_SCHEDULE2* ks, const uint8_t* key);

// Copies the 8-byte IV into ivCopy when both are given and, when a 24-byte
// key is given, builds K1, K2 and K3 with DES_SetKeyChecked. 0, or the first
// refusal of DES_SetKeyChecked.
int DES3_PrepareKeys(const uint8_t* key, const uint8_t* iv, uint8_t* ivCopy, DES_KEY_SCHEDULE* k1,
                     DES_KEY_SCHEDULE* k2, DES_KEY_SCHEDULE* k3);

// One block in place (initial permutation, 16 rounds, final permutation).
void DES_EncryptBlock(uint32_t block[2], const DES_KEY_SCHEDULE* ks);
void DES_DecryptBlock(uint32_t block[2], const DES_KEY_SCHEDULE* ks);

// The 16 rounds alone, on the halves as the initial permutation leaves them
// (each rotated left by one bit), ending with the halves exchanged: the
// pieces the triple-DES functions are built from.
void DES_EncryptRounds(uint32_t block[2], const DES_KEY_SCHEDULE* ks);
void DES_DecryptRounds(uint32_t block[2], const DES_KEY_SCHEDULE* ks);

// E(K1) D(K2) E(K1), and its inverse.
void DES3_EncryptBlock2(uint32_t block[2], const DES3_KEY_SCHEDULE2* ks);
void DES3_DecryptBlock2(uint32_t block[2], const DES3_KEY_SCHEDULE2* ks);

// E(K1) D(K2) E(K3), and its inverse D(K3) E(K2) D(K1).
void DES3_EncryptBlock3(uint32_t block[2], const DES_KEY_SCHEDULE* k1, const DES_KEY_SCHEDULE* k2,
                        const DES_KEY_SCHEDULE* k3);
void DES3_DecryptBlock3(uint32_t block[2], const DES_KEY_SCHEDULE* k1, const DES_KEY_SCHEDULE* k2,
                        const DES_KEY_SCHEDULE* k3);

TK_BLOCK64_DECLARE_MODES(DES, DES_KEY_SCHEDULE);
TK_BLOCK64_DECLARE_MODES(DES3, DES3_KEY_SCHEDULE2);

// Three-key CBC in either direction (encrypt nonzero: encryption). The IV
// buffer ends holding the last ciphertext block: the last block written
// when encrypting, the last block read when decrypting.
void DES3_CBCCrypt3(const uint8_t* in, uint8_t* out, uint32_t length, const DES_KEY_SCHEDULE* k1,
                    const DES_KEY_SCHEDULE* k2, const DES_KEY_SCHEDULE* k3, uint8_t* iv,
                    int encrypt);

// Three-key ECB in either direction; `unused` is not read.
void DES3_ECBCrypt3(const uint8_t* in, uint8_t* out, uint32_t length, const DES_KEY_SCHEDULE* k1,
                    const DES_KEY_SCHEDULE* k2, const DES_KEY_SCHEDULE* k3, const uint8_t* unused,
                    int encrypt);

// Three-key triple DES with PKCS#5 padding under a 24-byte key (K1, K2, K3).
// The output buffer must hold length + 8 bytes. The CBC functions chain from
// the 8-byte IV and leave the last ciphertext block in it; the ECB functions
// do not read it.
//
// Encryption writes length + (1..8) bytes and returns 0, or -1 for missing
// arguments or a length whose padded size overflows.
//
// Decryption needs a non-empty whole number of blocks ending in well-formed
// padding (last byte n of 1..8, the last n bytes all n). Then it writes the
// plaintext and its length and returns 0. Otherwise it returns -1, writes
// neither the output, the output length nor the IV, and when `status` is
// given stores 30027 in its status word.
int DES3_CBCEncryptPad(T_ASN1_SESSION* status, const uint8_t* key, uint8_t* iv, const uint8_t* in,
                       uint32_t length, uint8_t* out, uint32_t* outLength);
int DES3_ECBEncryptPad(T_ASN1_SESSION* status, const uint8_t* key, uint8_t* iv, const uint8_t* in,
                       uint32_t length, uint8_t* out, uint32_t* outLength);
int DES3_CBCDecryptPad(T_ASN1_SESSION* status, const uint8_t* key, uint8_t* iv, const uint8_t* in,
                       uint32_t length, uint8_t* out, uint32_t* outLength);
int DES3_ECBDecryptPad(T_ASN1_SESSION* status, const uint8_t* key, uint8_t* iv, const uint8_t* in,
                       uint32_t length, uint8_t* out, uint32_t* outLength);
