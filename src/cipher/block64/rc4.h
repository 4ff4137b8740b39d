// The RC4 stream cipher. The state is the whole cipher: encrypting advances
// it, so a stream continues across calls that share one state.
#pragma once

#include <cstdint>

struct RC4_KEY_STATE {
  uint32_t x;       // first stream index, 0..255
  uint32_t y;       // second stream index, 0..255
  uint32_t s[256];  // the permutation, one byte value per entry
};
static_assert(sizeof(RC4_KEY_STATE) == 1032);

// The initial state for a key. 0, or -1 for an empty key (the state is then
// not written).
int RC4_SetKey(RC4_KEY_STATE* state, const uint8_t* key, uint32_t keyLength);

// XORs length bytes with the key stream; encryption and decryption alike.
// The output may be the input.
void RC4_Crypt(const uint8_t* in, uint8_t* out, RC4_KEY_STATE* state, uint32_t length);
