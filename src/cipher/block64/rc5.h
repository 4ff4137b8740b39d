// RC5-32 (RFC 2040): 32-bit words, 8-byte blocks, 0 to 16 rounds.
//
// The block functions take the block as two 32-bit words read least
// significant byte first.
//
// Mode members (see modes64.h): RC5_ECBEncrypt ... RC5_OFBDecrypt; their OFB
// feeds the whole encrypted block back whatever the width.
#pragma once

#include <cstdint>

#include "cipher/block64/modes64.h"

inline constexpr int32_t kRC5MaxRounds = 16;

struct RC5_KEY_RECORD {
  uint32_t s[2 * kRC5MaxRounds + 2];  // expanded key table; the first 2r + 2 entries are used
  uint32_t rounds;                    // r, read by the block functions (above 16 counts as 16)
};

// RFC 2040 key expansion for `rounds` rounds; a count outside 0..16 is taken
// as 16. Keys of any length, the empty key included. 0, or -1 for a missing
// key or when memory for a key longer than 256 bytes cannot be had (the
// record is then not written).
int RC5_SetKey(RC5_KEY_RECORD* record, const uint8_t* key, uint32_t keyLength, int32_t rounds);

void RC5_EncryptBlock(uint32_t block[2], const RC5_KEY_RECORD* record);
void RC5_DecryptBlock(uint32_t block[2], const RC5_KEY_RECORD* record);

TK_BLOCK64_DECLARE_MODES(RC5, RC5_KEY_RECORD);
