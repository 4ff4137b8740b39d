/*
 * Derives Blowfish subkeys and S-boxes from a key and runs the 16-round Feistel network on 8-byte
 * blocks. Blowfish_SetKey must succeed before the state is used; the block functions only read it,
 * and the mode functions generated at the end are built on them.
 */
#include "cipher/block64/blowfish.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

#include "cipher/block64/blowfish_init.inc"

// 72 bytes fill the 18 subkeys of 4 bytes once.
constexpr uint32_t kMaxKeyBytes = 72;
constexpr int kRounds = 16;

inline uint32_t f(const BLOWFISH_KEY_STATE& st, uint32_t x) {
  return ((st.s[0][x >> 24] + st.s[1][(x >> 16) & 255]) ^ st.s[2][(x >> 8) & 255]) +
         st.s[3][x & 255];
}

inline void encrypt(const BLOWFISH_KEY_STATE& st, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Each pass does two rounds with the halves in alternating roles, which saves the swap; the
  // crossed assignment after the loop accounts for it.
  for (int i = 0; i < kRounds; i += 2) {
    l ^= st.p[i];
    r ^= f(st, l);
    r ^= st.p[i + 1];
    l ^= f(st, r);
  }
  left = r ^ st.p[kRounds + 1];
  right = l ^ st.p[kRounds];
}

inline void decrypt(const BLOWFISH_KEY_STATE& st, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Same network with the subkeys taken from p[17] down to p[0].
  for (int i = kRounds + 1; i > 1; i -= 2) {
    l ^= st.p[i];
    r ^= f(st, l);
    r ^= st.p[i - 1];
    l ^= f(st, r);
  }
  left = r ^ st.p[0];
  right = l ^ st.p[1];
}

}  // namespace

int Blowfish_SetKey(BLOWFISH_KEY_STATE* state, const uint8_t* key, uint32_t keyLength) {
  if (keyLength == 0 || key == nullptr) return -1;
  const uint32_t length = std::min(keyLength, kMaxKeyBytes);
  std::memcpy(state->p, kInitialP, sizeof state->p);
  std::memcpy(state->s, kInitialS, sizeof state->s);

  uint32_t k = 0;
  for (uint32_t& p : state->p) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      // The key repeats cyclically: bytes A B C give the words ABCA, BCAB and so on.
      word = (word << 8) | key[k];
      if (++k == length) k = 0;
    }
    p ^= word;
  }

  // l and r carry over through both loops, and each encryption already uses the entries replaced
  // so far, so the order of the 521 encryptions is fixed.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < kRounds + 2; i += 2) {
    encrypt(*state, l, r);
    state->p[i] = l;
    state->p[i + 1] = r;
  }
  for (auto& box : state->s) {
    for (int i = 0; i < 256; i += 2) {
      encrypt(*state, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
  return 0;
}

void Blowfish_EncryptBlock(uint32_t block[2], const BLOWFISH_KEY_STATE* state) {
  encrypt(*state, block[0], block[1]);
}

void Blowfish_DecryptBlock(uint32_t block[2], const BLOWFISH_KEY_STATE* state) {
  decrypt(*state, block[0], block[1]);
}

TK_BLOCK64_DEFINE_MODES(Blowfish, BLOWFISH_KEY_STATE, Blowfish_EncryptBlock, Blowfish_DecryptBlock,
                        kMsbFirst, kWholeBlock);
