// Blowfish: keys of 1 to 72 bytes, 8-byte blocks, 16 rounds.
//
// The block functions take the block as two 32-bit words read most
// significant byte first (the left and the right half).
//
// Mode members (see modes64.h): Blowfish_ECBEncrypt ... Blowfish_OFBDecrypt;
// their OFB feeds the whole encrypted block back whatever the width.
#pragma once

#include <cstdint>

#include "cipher/block64/modes64.h"

struct BLOWFISH_KEY_STATE {
  uint32_t p[18];      // subkey array
  uint32_t s[4][256];  // S-boxes
};
static_assert(sizeof(BLOWFISH_KEY_STATE) == 4168);

// The state for a key; only the first 72 key bytes count. 0, or -1 for an
// empty key (the state is then not written).
int Blowfish_SetKey(BLOWFISH_KEY_STATE* state, const uint8_t* key, uint32_t keyLength);

void Blowfish_EncryptBlock(uint32_t block[2], const BLOWFISH_KEY_STATE* state);
void Blowfish_DecryptBlock(uint32_t block[2], const BLOWFISH_KEY_STATE* state);

TK_BLOCK64_DECLARE_MODES(Blowfish, BLOWFISH_KEY_STATE);
