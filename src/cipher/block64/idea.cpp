#include "cipher/block64/idea.h"

#include "plat/bytes.h"

namespace {

constexpr int kRounds = 8;

// Multiplication modulo 65537 with 0 standing for 65536, without branches
// on the operands.
uint32_t mul(uint32_t a, uint32_t b) {
  const uint64_t x = ((a - 1) & 0xffff) + 1;
  const uint64_t y = ((b - 1) & 0xffff) + 1;
  const uint64_t p = x * y;
  // 65536 = -1 modulo 65537, so high * 65536 + low = low - high.
  auto r = static_cast<int32_t>(p & 0xffff) - static_cast<int32_t>(p >> 16);
  r += 65537 & (r >> 31);
  return static_cast<uint32_t>(r) & 0xffff;
}

// x^(65537 - 2): the inverse modulo the prime 65537 (0, standing for
// 65536 = -1, is its own inverse).
uint32_t mul_inverse(uint32_t x) {
  uint32_t result = 1;
  for (uint32_t e = 65535; e != 0; e >>= 1) {
    if (e & 1) result = mul(result, x);
    x = mul(x, x);
  }
  return result;
}

uint32_t add_inverse(uint32_t x) { return (0x10000 - x) & 0xffff; }

void crypt(uint32_t block[2], const uint32_t* z) {
  uint32_t x1 = block[0] >> 16, x2 = block[0] & 0xffff;
  uint32_t x3 = block[1] >> 16, x4 = block[1] & 0xffff;
  for (int round = 0; round < kRounds; ++round, z += 6) {
    x1 = mul(x1, z[0]);
    x2 = (x2 + z[1]) & 0xffff;
    x3 = (x3 + z[2]) & 0xffff;
    x4 = mul(x4, z[3]);
    uint32_t t0 = mul(x1 ^ x3, z[4]);
    const uint32_t t1 = mul((t0 + (x2 ^ x4)) & 0xffff, z[5]);
    t0 = (t0 + t1) & 0xffff;
    x1 ^= t1;
    x4 ^= t0;
    const uint32_t nextX2 = x3 ^ t1;
    x3 = x2 ^ t0;
    x2 = nextX2;
  }
  const uint32_t y1 = mul(x1, z[0]);
  const uint32_t y2 = (x3 + z[1]) & 0xffff;
  const uint32_t y3 = (x2 + z[2]) & 0xffff;
  const uint32_t y4 = mul(x4, z[3]);
  block[0] = (y1 << 16) | y2;
  block[1] = (y3 << 16) | y4;
}

}  // namespace

void IDEA_SetKey(IDEA_KEY_RECORD* record, const uint8_t* key) {
  uint32_t* z = record->encrypt;
  uint64_t hi = plat::load_be64(key);
  uint64_t lo = plat::load_be64(key + 8);
  for (int i = 0; i < 54; ++i) {
    if (i != 0 && i % 8 == 0) {
      const uint64_t nextHi = (hi << 25) | (lo >> 39);
      lo = (lo << 25) | (hi >> 39);
      hi = nextHi;
    }
    const int word = i % 8;
    z[i] = static_cast<uint32_t>((word < 4 ? hi >> (48 - 16 * word) : lo >> (112 - 16 * word)) &
                                 0xffff);
  }

  // Decryption runs the rounds backwards: each group takes the inverted
  // transform keys of the mirrored encryption group (its two additions
  // exchanged, except in the first and last group) and the MA keys of the
  // encryption round before that.
  uint32_t* d = record->decrypt;
  for (int r = 0; r <= kRounds; ++r) {
    const uint32_t* from = z + 6 * (kRounds - r);
    const bool outer = r == 0 || r == kRounds;
    d[6 * r + 0] = mul_inverse(from[0]);
    d[6 * r + 1] = add_inverse(from[outer ? 1 : 2]);
    d[6 * r + 2] = add_inverse(from[outer ? 2 : 1]);
    d[6 * r + 3] = mul_inverse(from[3]);
    d[6 * r + 4] = r < kRounds ? z[6 * (kRounds - 1 - r) + 4] : 0;
    d[6 * r + 5] = r < kRounds ? z[6 * (kRounds - 1 - r) + 5] : 0;
  }
}

void IDEA_EncryptBlock(uint32_t block[2], const IDEA_KEY_RECORD* record) {
  crypt(block, record->encrypt);
}

void IDEA_DecryptBlock(uint32_t block[2], const IDEA_KEY_RECORD* record) {
  crypt(block, record->decrypt);
}

TK_BLOCK64_DEFINE_MODES(IDEA, IDEA_KEY_RECORD, IDEA_EncryptBlock, IDEA_DecryptBlock, kMsbFirst,
                        kWholeBlock);
