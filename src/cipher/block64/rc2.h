// RC2 (RFC 2268) with its effective-key-bits parameter.
//
// The block functions take the 8-byte block as two 32-bit words read least
// significant byte first; RC2's four 16-bit words R0..R3 are the low and
// high halves of the first word, then of the second.
//
// Mode members (see modes64.h): RC2_ECBEncrypt ... RC2_OFBDecrypt; their OFB
// feeds the whole encrypted block back whatever the width.
#pragma once

#include <cstdint>

#include "cipher/block64/modes64.h"

struct T_ASN1_SESSION;

// The 64 16-bit subkeys K[0..63] of RFC 2268.
struct RC2_KEY_SCHEDULE {
  uint16_t k[64];
};
static_assert(sizeof(RC2_KEY_SCHEDULE) == 128);

// RFC 2268 key expansion. Only the first 128 key bytes count; effective bits
// of 0 or less, or above 1024, are taken as 1024. 0, or -1 for an empty key
// (the expansion needs one byte to start from; the schedule is not written).
int RC2_SetKey(RC2_KEY_SCHEDULE* ks, uint32_t keyLength, const uint8_t* key, int32_t effectiveBits);

void RC2_EncryptBlock(uint32_t block[2], const RC2_KEY_SCHEDULE* ks);
void RC2_DecryptBlock(uint32_t block[2], const RC2_KEY_SCHEDULE* ks);

TK_BLOCK64_DECLARE_MODES(RC2, RC2_KEY_SCHEDULE);

// CBC in either direction (encrypt nonzero: encryption). The IV buffer ends
// holding the last ciphertext block: the last block written when
// encrypting, the last block read when decrypting.
void RC2_CBCCrypt(const uint8_t* in, uint8_t* out, uint32_t length, const RC2_KEY_SCHEDULE* ks,
                  uint8_t* iv, int encrypt);

// RC2-CBC with PKCS#5 padding, effective bits = 8 x key length (so a 5-byte
// key gives 40 bits). `context` is not used. The output buffer must hold
// length + 8 bytes; the 8-byte IV is chained from and ends holding the last
// ciphertext block.
//
// Encryption writes length + (1..8) bytes and returns 0; -1 for missing
// arguments, an empty key or a length whose padded size overflows.
//
// Decryption needs a non-empty whole number of blocks ending in well-formed
// padding (last byte n of 1..8, the last n bytes all n); it then writes the
// plaintext and its length and returns 0. Otherwise it returns -1 and
// writes neither the output, the output length nor the IV.
int RC2_CBCEncryptPad(T_ASN1_SESSION* context, const uint8_t* key, uint32_t keyLength, uint8_t* iv,
                      const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength);
int RC2_CBCDecryptPad(T_ASN1_SESSION* context, const uint8_t* key, uint32_t keyLength, uint8_t* iv,
                      const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength);
