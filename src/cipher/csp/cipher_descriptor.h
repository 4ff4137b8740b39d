// The cipher descriptor family of the symmetric service: one static
// read-only descriptor per algorithm and mode, whose slots adapt the cipher
// cores and their modes to one calling shape, and the look-up by algorithm
// id and mode id.
//
// A key of the service is not the raw key: the key slot runs the
// algorithm's key schedule once and stores the schedule (RC4: its state) as
// the CSSM_KEY's KeyData; the encrypt and decrypt slots work on it there.
#pragma once

#include <cstdint>

#include "cipher/base/cssm_types.h"

// Builds the key data from the raw key bytes in `material`. KeyData.Data
// null: a zeroed block of the key-data size is allocated with the C heap
// (1010 when that fails), which the key's owner frees; else KeyData.Length
// must be at least the key-data size (1011). KeyData.Length becomes the
// key-data size. Material shorter than the algorithm's fixed key length, or
// empty for an algorithm that needs a byte: 1046. 0, or -1 with the code in
// the last-error word; the key is not changed on failure.
using CSP_CIPHER_KEY_SLOT = int (*)(const CSSM_DATA* material, CSSM_KEY* key);

// Runs the cipher over `length` bytes from in to out under the key data,
// with the chaining area of the context (IV, then the running chaining value
// or register). *outLength becomes the bytes written: `length`, except that
// ECB and CBC encryption of a partial last block write it whole and the null
// cipher writes nothing. 0; -1 (no code) when the key data is missing or
// shorter than the descriptor's key-data size, or a pointer is missing.
using CSP_CIPHER_SLOT = int (*)(CSSM_KEY* key, const uint8_t* in, uint8_t* out, uint32_t length,
                                uint32_t* outLength, uint8_t* chaining);

struct CSP_CIPHER_DESCRIPTOR {
  uint32_t contextSize;  // bytes of key data kept in the CSSM_KEY
  uint32_t keyLength;    // raw key bytes taken; 0: any length (not read by the service)
  uint32_t ivLength;     // IV bytes the mode needs
  uint32_t blockSize;    // 0 for the stream ciphers: nothing is held back
  CSP_CIPHER_KEY_SLOT keySlot;
  CSP_CIPHER_SLOT encryptSlot;
  CSP_CIPHER_SLOT decryptSlot;
};

// The getters: 0 and the descriptor of the mode (CSSM_ALGMODE_ECB, _CBC,
// _CFB or _OFB; CFB and OFB with full-block feedback); -1 with 1034 for
// another mode, with 1029 for a null out. RC4 and the null cipher have one
// descriptor for every mode.
int CSP_GetDESDescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetDES3Descriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetRC2Descriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetRC5Descriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetIDEADescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetBlowfishDescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetSEEDDescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetRC4Descriptor(const CSP_CIPHER_DESCRIPTOR** out);
int CSP_GetNullCipherDescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);

// 0 and the descriptor; -1 with 1023 for an id without cipher descriptors,
// with 1034 for a mode the algorithm lacks. *out is untouched on failure.
int CSP_LookupCipherDescriptor(uint32_t algorithmId, uint32_t mode,
                               const CSP_CIPHER_DESCRIPTOR** out);

// Key slots. DES, two-key 3DES, IDEA and SEED take the first 8, 16, 16 and
// 16 bytes of the material; the others take any length (RC2 its first 128
// bytes, Blowfish its first 72). RC5 keeps the rounds count in its key data
// (140 bytes: the table, then the count), 12 rounds from RC5_CspSetKey. The
// null cipher's slot does nothing.
int DES_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
int DES3_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
int RC2_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);  // 40 bits for a 5-byte key, else 1024
int RC4_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
int RC5_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
int IDEA_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
int Blowfish_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
int SEED_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
int NULL_CspSetKey(const CSSM_DATA* material, CSSM_KEY* key);
// RC2 with the effective key bits given, except 40 for a 5-byte key.
int RC2_CspSetKeyBits(const CSSM_DATA* material, CSSM_KEY* key, uint32_t effectiveBits);
// RC5 with the rounds given (above 16 counts as 16).
int RC5_CspSetKeyRounds(const CSSM_DATA* material, CSSM_KEY* key, uint32_t rounds);

// The encrypt and decrypt slots, PREFIX_CspEncryptECB ... PREFIX_CspDecryptOFB.
// CBC and CFB keep the last ciphertext block of each call in the chaining
// area, OFB its register. CFB and OFB also take a partial last block (the
// final step of a stream without padding), writing only its bytes.
#define TK_CSP_DECLARE_CIPHER_SLOTS(PREFIX)                                                       \
  int PREFIX##_CspEncryptECB(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*); \
  int PREFIX##_CspDecryptECB(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*); \
  int PREFIX##_CspEncryptCBC(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*); \
  int PREFIX##_CspDecryptCBC(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*); \
  int PREFIX##_CspEncryptCFB(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*); \
  int PREFIX##_CspDecryptCFB(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*); \
  int PREFIX##_CspEncryptOFB(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*); \
  int PREFIX##_CspDecryptOFB(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*)

TK_CSP_DECLARE_CIPHER_SLOTS(DES);
TK_CSP_DECLARE_CIPHER_SLOTS(DES3);
TK_CSP_DECLARE_CIPHER_SLOTS(RC2);
TK_CSP_DECLARE_CIPHER_SLOTS(RC5);
TK_CSP_DECLARE_CIPHER_SLOTS(IDEA);
TK_CSP_DECLARE_CIPHER_SLOTS(Blowfish);
TK_CSP_DECLARE_CIPHER_SLOTS(SEED);

// RC4 continues its key stream across calls and contexts: the state in the
// key data advances with every call.
int RC4_CspEncrypt(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*);
int RC4_CspDecrypt(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*);
// Move no data and report an output length of 0.
int NULL_CspEncrypt(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*);
int NULL_CspDecrypt(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t*, uint8_t*);
