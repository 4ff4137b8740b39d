/*
 * Shuffles a 256-entry permutation under the key, then draws from it one key stream byte per data
 * byte, swapping two entries each time.
 */
#include "cipher/block64/rc4.h"

#include <utility>

int RC4_SetKey(RC4_KEY_STATE* state, const uint8_t* key, uint32_t keyLength) {
  if (keyLength == 0 || key == nullptr) return -1;
  uint32_t* s = state->s;
  for (uint32_t i = 0; i < 256; ++i) s[i] = i;
  uint32_t j = 0;
  uint32_t k = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    j = (j + s[i] + key[k]) & 255;
    std::swap(s[i], s[j]);
    // A short key repeats; bytes past the 256th are not used.
    if (++k == keyLength) k = 0;
  }
  state->x = 0;
  state->y = 0;
  return 0;
}

void RC4_Crypt(const uint8_t* in, uint8_t* out, RC4_KEY_STATE* state, uint32_t length) {
  uint32_t* s = state->s;
  uint32_t x = state->x;
  uint32_t y = state->y;
  for (uint32_t i = 0; i < length; ++i) {
    x = (x + 1) & 255;
    const uint32_t sx = s[x];
    y = (y + sx) & 255;
    const uint32_t sy = s[y];
    s[x] = sy;
    s[y] = sx;
    out[i] = static_cast<uint8_t>(in[i] ^ s[(sx + sy) & 255]);
  }
  // Saved so that the next call continues the stream.
  state->x = x;
  state->y = y;
}
