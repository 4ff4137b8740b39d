// IDEA: 128-bit key, 8-byte blocks, eight rounds and an output transform.
//
// The block functions take the block as two 32-bit words read most
// significant byte first; IDEA's 16-bit words X1..X4 are the high and low
// halves of the first word, then of the second.
//
// Mode members (see modes64.h): IDEA_ECBEncrypt ... IDEA_OFBDecrypt; their
// OFB feeds the whole encrypted block back whatever the width.
#pragma once

#include <cstdint>

#include "cipher/block64/modes64.h"

// Nine groups of six subkeys, each a 16-bit value in a 32-bit entry; the
// first 52 entries of each half are used.
struct IDEA_KEY_RECORD {
  uint32_t encrypt[54];
  uint32_t decrypt[54];
};
static_assert(sizeof(IDEA_KEY_RECORD) == 432);

// Both subkey halves of a 16-byte key.
void IDEA_SetKey(IDEA_KEY_RECORD* record, const uint8_t* key);

// One block in place; decryption is the same computation with the
// decryption subkeys.
void IDEA_EncryptBlock(uint32_t block[2], const IDEA_KEY_RECORD* record);
void IDEA_DecryptBlock(uint32_t block[2], const IDEA_KEY_RECORD* record);

TK_BLOCK64_DECLARE_MODES(IDEA, IDEA_KEY_RECORD);
