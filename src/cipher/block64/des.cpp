/*
 * Implements DES and two- and three-key triple DES on single blocks, then builds the buffer modes
 * and the padded calls on top. The permutations and S-boxes are folded into look-up tables at
 * compile time, and key setup stores round keys in the bit arrangement the rounds read. A block is
 * byte-swapped, permuted, run through one or three sets of 16 rounds and permuted back. Schedules
 * must be filled before use and are only read afterwards; the one piece of shared state is the
 * switch for key checking.
 */
#include "cipher/block64/des.h"

#include <array>
#include <atomic>
#include <bit>
#include <utility>

#include "cipher/block64/padded.h"
#include "env/context.h"
#include "env/result.h"
#include "plat/bytes.h"
#include "plat/secure.h"

namespace {

// clang-format off
// FIPS 46-3 tables, as printed there. Bit numbers count from 1 at the most
// significant bit.
constexpr uint8_t kSBoxes[8][64] = {
  {
    14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
     0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
     4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
    15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13,
  },
  {
    15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
     3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
     0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
    13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9,
  },
  {
    10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
    13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
    13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
     1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12,
  },
  {
     7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
    13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
    10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
     3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14,
  },
  {
     2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
    14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
     4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
    11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3,
  },
  {
    12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
    10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
     9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
     4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13,
  },
  {
     4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
    13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
     1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
     6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12,
  },
  {
    13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
     1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
     7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
     2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11,
  },
};

// Entry j names the input bit that becomes output bit j + 1: the top output bit comes from bit 16,
// the last bit of the fourth S-box.
constexpr uint8_t kP[32] = {
    16,  7, 20, 21, 29, 12, 28, 17,
     1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9,
    19, 13, 30,  6, 22, 11,  4, 25,
};

// Bits 8, 16, ... 64 do not occur, so the parity bit of each key byte has no effect on the
// schedule.
constexpr uint8_t kPC1[56] = {
    57, 49, 41, 33, 25, 17,  9,
     1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27,
    19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,
     7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29,
    21, 13,  5, 28, 20, 12,  4,
};

// The first 24 entries pick from C (1 to 28), the last 24 from D (29 to 56); eight of the 56 bits
// are left out of each round key.
constexpr uint8_t kPC2[48] = {
    14, 17, 11, 24,  1,  5,
     3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8,
    16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55,
    30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53,
    46, 42, 50, 36, 29, 32,
};
// clang-format on

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// How the halves are kept between the permutations: each rotated left by one
// bit. Then the E expansion needs no bit moves: rotr(half, 4) holds the
// 6-bit groups 1, 3, 5, 7 (counting from 1) in bits 29..24, 21..16, 13..8,
// 5..0, and the half itself holds groups 2, 4, 6, 8 there. A round key is
// stored in the same arrangement, odd groups in its first word.

// S-box and P folded together: entry [box][x] is the P-permuted output of
// S-box `box` for the 6-bit input x, in the rotated form of the halves.
constexpr auto kSP = [] {
  std::array<std::array<uint32_t, 64>, 8> table{};
  for (int box = 0; box < 8; ++box) {
    for (uint32_t x = 0; x < 64; ++x) {
      // The outer two bits of x select the row and the inner four the column. For x = 27 (011011)
      // that is row 1, column 13, so the first S-box gives 5.
      const uint32_t row = ((x >> 4) & 2) | (x & 1);
      const uint32_t column = (x >> 1) & 15;
      // The 4-bit output goes where P expects it: box 0 in the top nibble, box 7 in the lowest.
      const uint32_t s = uint32_t{kSBoxes[box][row * 16 + column]} << (28 - 4 * box);
      uint32_t p = 0;
      for (int j = 0; j < 32; ++j)
        if ((s >> (32 - kP[j])) & 1) p |= uint32_t{1} << (31 - j);
      // With the result already rotated, f's output can be XORed straight into a half.
      table[box][x] = std::rotl(p, 1);
    }
  }
  return table;
}();

// A bit permutation by table look-up, four input bits at a time.
template <int InBits>
struct NibblePermutation {
  // One row per input nibble, the top nibble first; an entry holds the output bits which that
  // nibble value contributes.
  std::array<std::array<uint64_t, 16>, InBits / 4> table{};

  uint64_t operator()(uint64_t in) const {
    uint64_t out = 0;
    // OR is enough to combine the rows, because each source bit has its own destination. For 56
    // input bits the shifts run from 52 down to 0.
    for (int q = 0; q < InBits / 4; ++q) out |= table[q][(in >> (InBits - 4 - 4 * q)) & 15];
    return out;
  }
};

// Output bit j (from 0) takes input bit source[j] (from 1 at the top) and
// lands at bit position destination(j) of the result (0 = least significant).
template <int InBits, std::size_t N, typename Destination>
constexpr NibblePermutation<InBits> make_permutation(const uint8_t (&source)[N],
                                                     Destination destination) {
  NibblePermutation<InBits> perm;
  for (std::size_t j = 0; j < N; ++j) {
    // Source bit 57 gives from = 56, nibble 14 and bit 3 within it, the nibble's top bit.
    const int from = source[j] - 1;
    const int nibble = from / 4;
    const int bitInNibble = 3 - from % 4;
    for (uint32_t v = 0; v < 16; ++v)
      if ((v >> bitInNibble) & 1) perm.table[nibble][v] |= uint64_t{1} << destination(j);
  }
  return perm;
}

// Key bits to C (bits 55..28) and D (bits 27..0).
constexpr auto kPermutedChoice1 =
    make_permutation<64>(kPC1, [](std::size_t j) { return static_cast<int>(55 - j); });

// C and D to a round key: the first word (bits 63..32) holds the odd 6-bit
// groups, the second the even ones, each group in a byte as the rounds read.
constexpr auto kPermutedChoice2 = make_permutation<56>(kPC2, [](std::size_t j) {
  // Group 0 lands in bits 61..56, which are bits 29..24 of the first word; group 1 in bits 29..24
  // of the second; group 7 in bits 5..0. The order must match the look-ups in f.
  const int group = static_cast<int>(j / 6);
  const int bit = 5 - static_cast<int>(j % 6);
  return group % 2 == 0 ? 32 + 24 - 4 * group + bit : 28 - 4 * group + bit;
});

// The first four are the weak keys, under which encrypting twice restores the block. The other
// twelve are semi-weak keys in adjacent pairs, where one key undoes the other. All bytes are
// written with odd parity.
constexpr uint8_t kWeakKeys[16][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
    {0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe},
    {0xe0, 0xe0, 0xe0, 0xe0, 0xf1, 0xf1, 0xf1, 0xf1},
    {0x1f, 0x1f, 0x1f, 0x1f, 0x0e, 0x0e, 0x0e, 0x0e},
    {0x01, 0xfe, 0x01, 0xfe, 0x01, 0xfe, 0x01, 0xfe},
    {0xfe, 0x01, 0xfe, 0x01, 0xfe, 0x01, 0xfe, 0x01},
    {0x1f, 0xe0, 0x1f, 0xe0, 0x0e, 0xf1, 0x0e, 0xf1},
    {0xe0, 0x1f, 0xe0, 0x1f, 0xf1, 0x0e, 0xf1, 0x0e},
    {0x01, 0xe0, 0x01, 0xe0, 0x01, 0xf1, 0x01, 0xf1},
    {0xe0, 0x01, 0xe0, 0x01, 0xf1, 0x01, 0xf1, 0x01},
    {0x1f, 0xfe, 0x1f, 0xfe, 0x0e, 0xfe, 0x0e, 0xfe},
    {0xfe, 0x1f, 0xfe, 0x1f, 0xfe, 0x0e, 0xfe, 0x0e},
    {0x01, 0x1f, 0x01, 0x1f, 0x01, 0x0e, 0x01, 0x0e},
    {0x1f, 0x01, 0x1f, 0x01, 0x0e, 0x01, 0x0e, 0x01},
    {0xe0, 0xfe, 0xe0, 0xfe, 0xf1, 0xfe, 0xf1, 0xfe},
    {0xfe, 0xe0, 0xfe, 0xe0, 0xfe, 0xf1, 0xfe, 0xf1},
};

// Process-wide and off at the start. Relaxed access is enough because no other data is published
// through the flag.
std::atomic<bool> g_keyCheck{false};

// Every byte needs an odd number of one bits: 0x01 passes, 0x00 fails.
bool has_odd_parity(const uint8_t* key) {
  for (int i = 0; i < 8; ++i)
    if (std::popcount(key[i]) % 2 == 0) return false;
  return true;
}

// The comparison includes the parity bits, so a weak key with a flipped parity bit would not
// match. DES_SetKeyChecked therefore tests parity first.
bool is_weak(const uint8_t* key) {
  for (const auto& weak : kWeakKeys)
    if (std::memcmp(weak, key, 8) == 0) return true;
  return false;
}

// v must be below 2^28 and n between 1 and 27. The mask drops what was shifted past bit 27:
// 0x8000001 rotated by 1 gives 3.
uint32_t rotl28(uint32_t v, int n) { return ((v << n) | (v >> (28 - n))) & 0x0fffffff; }

// The block words hold their bytes least significant first; DES numbers the
// bits from the top of the first byte.
uint32_t swap_bytes(uint32_t word) {
  // 0x04030201 holds the bytes 01 02 03 04 and becomes 0x01020304. Swapping twice restores the
  // word, so the same function serves input and output.
  uint8_t bytes[4];
  plat::store_le32(bytes, word);
  return plat::load_be32(bytes);
}

// Exchanges the bits of a (shifted right by `shift`) and b selected by mask.
inline void exchange(uint32_t& a, uint32_t& b, int shift, uint32_t mask) {
  // t marks the selected positions where the two differ, and flipping those in both words swaps
  // them. With a = 0xf0, b = 0x0a, shift 4 and mask 0x0f, t is 5, b becomes 0x0f and a 0xa0. A
  // second identical call undoes the first.
  const uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

inline void initial_permutation(uint32_t& l, uint32_t& r) {
  exchange(l, r, 4, 0x0f0f0f0f);
  exchange(l, r, 16, 0x0000ffff);
  exchange(r, l, 2, 0x33333333);
  exchange(r, l, 8, 0x00ff00ff);
  // Rotating r before the last exchange lines up the bit pairs one position apart, so that
  // exchange needs no shift. Once l is rotated too, both halves are in the form the rounds expect.
  r = std::rotl(r, 1);
  exchange(l, r, 0, 0xaaaaaaaa);
  l = std::rotl(l, 1);
}

// The steps of initial_permutation in reverse order. Each exchange is its own inverse, so the
// order and the opposite rotations are all that changes.
inline void final_permutation(uint32_t& l, uint32_t& r) {
  l = std::rotr(l, 1);
  exchange(l, r, 0, 0xaaaaaaaa);
  r = std::rotr(r, 1);
  exchange(r, l, 8, 0x00ff00ff);
  exchange(r, l, 2, 0x33333333);
  exchange(l, r, 16, 0x0000ffff);
  exchange(l, r, 4, 0x0f0f0f0f);
}

inline uint32_t f(uint32_t half, const uint32_t (&key)[2]) {
  // The rotation by 4 brings the odd groups into the same byte positions as the even ones, so one
  // key XOR per word covers four S-boxes. Masking with 63 discards the neighbouring bits above
  // each group.
  const uint32_t odd = std::rotr(half, 4) ^ key[0];
  const uint32_t even = half ^ key[1];
  return kSP[0][(odd >> 24) & 63] ^ kSP[2][(odd >> 16) & 63] ^ kSP[4][(odd >> 8) & 63] ^
         kSP[6][odd & 63] ^ kSP[1][(even >> 24) & 63] ^ kSP[3][(even >> 16) & 63] ^
         kSP[5][(even >> 8) & 63] ^ kSP[7][even & 63];
}

inline void encrypt_rounds(uint32_t& l, uint32_t& r, const DES_KEY_SCHEDULE& ks) {
#pragma GCC unroll 8
  for (int i = 0; i < 16; i += 2) {
    l ^= f(r, ks.roundKeys[i]);
    r ^= f(l, ks.roundKeys[i + 1]);
  }
  // The loop alternates the halves instead of swapping them, so this puts R16 before L16 as DES
  // requires. It also lets a further run of rounds follow directly, which triple DES relies on.
  std::swap(l, r);
}

inline void decrypt_rounds(uint32_t& l, uint32_t& r, const DES_KEY_SCHEDULE& ks) {
#pragma GCC unroll 8
  // The same rounds with keys 15 down to 0; the last pass has i = 1 and uses keys 1 and 0.
  for (int i = 15; i > 0; i -= 2) {
    l ^= f(r, ks.roundKeys[i]);
    r ^= f(l, ks.roundKeys[i - 1]);
  }
  std::swap(l, r);
}

// Runs `rounds(l, r)` between the initial and the final permutation.
template <typename Rounds>
inline void permuted(uint32_t block[2], Rounds rounds) {
  uint32_t l = swap_bytes(block[0]);
  uint32_t r = swap_bytes(block[1]);
  initial_permutation(l, r);
  rounds(l, r);
  final_permutation(l, r);
  block[0] = swap_bytes(l);
  block[1] = swap_bytes(r);
}

}  // namespace

int DES_SetKey(DES_KEY_SCHEDULE* ks, const uint8_t* key) {
  const uint64_t cd = kPermutedChoice1(plat::load_be64(key));
  auto c = static_cast<uint32_t>(cd >> 28);
  auto d = static_cast<uint32_t>(cd & 0x0fffffff);
  for (int i = 0; i < 16; ++i) {
    // The shifts add up to 28, so after the sixteenth round C and D are back where they started.
    c = rotl28(c, kShifts[i]);
    d = rotl28(d, kShifts[i]);
    const uint64_t roundKey = kPermutedChoice2((uint64_t{c} << 28) | d);
    ks->roundKeys[i][0] = static_cast<uint32_t>(roundKey >> 32);
    ks->roundKeys[i][1] = static_cast<uint32_t>(roundKey);
  }
  // Success is 1 here but 0 in DES_SetKeyChecked, so the two results cannot be tested the same
  // way.
  return 1;
}

int DES_SetKeyChecked(const uint8_t* key, DES_KEY_SCHEDULE* ks) {
  // With the switch off every key is accepted. With it on, -1 means wrong parity and -2 a listed
  // weak key, and in both cases ks is left as it was.
  if (g_keyCheck.load(std::memory_order_relaxed)) {
    if (!has_odd_parity(key)) return -1;
    if (is_weak(key)) return -2;
  }
  DES_SetKey(ks, key);
  return 0;
}

void DES_SetKeyCheck(bool on) { g_keyCheck.store(on, std::memory_order_relaxed); }

void DES3_SetKey2(DES3_KEY_SCHEDULE2* ks, const uint8_t* key) {
  // The 16-byte key goes through DES_SetKey directly, so the key check never applies here,
  // whatever the switch says.
  DES_SetKey(&ks->k1, key);
  DES_SetKey(&ks->k2, key + 8);
}

int DES3_PrepareKeys(const uint8_t* key, const uint8_t* iv, uint8_t* ivCopy, DES_KEY_SCHEDULE* k1,
                     DES_KEY_SCHEDULE* k2, DES_KEY_SCHEDULE* k3) {
  // The IV is copied before the key is looked at, so a call with a null key can just copy the IV;
  // it returns 0 and writes no schedule.
  if (iv != nullptr && ivCopy != nullptr) std::memcpy(ivCopy, iv, cipher::block64::kBlockBytes);
  if (key == nullptr) return 0;
  // The first failing key ends the call, with the schedules before it already written.
  if (int r = DES_SetKeyChecked(key, k1); r != 0) return r;
  if (int r = DES_SetKeyChecked(key + 8, k2); r != 0) return r;
  return DES_SetKeyChecked(key + 16, k3);
}

void DES_EncryptBlock(uint32_t block[2], const DES_KEY_SCHEDULE* ks) {
  permuted(block, [ks](uint32_t& l, uint32_t& r) { encrypt_rounds(l, r, *ks); });
}

void DES_DecryptBlock(uint32_t block[2], const DES_KEY_SCHEDULE* ks) {
  permuted(block, [ks](uint32_t& l, uint32_t& r) { decrypt_rounds(l, r, *ks); });
}

void DES_EncryptRounds(uint32_t block[2], const DES_KEY_SCHEDULE* ks) {
  // No byte swap and no permutation happens here: block must hold the two halves as
  // initial_permutation leaves them, each rotated left by one, and the result is in that form too.
  encrypt_rounds(block[0], block[1], *ks);
}

void DES_DecryptRounds(uint32_t block[2], const DES_KEY_SCHEDULE* ks) {
  decrypt_rounds(block[0], block[1], *ks);
}

void DES3_EncryptBlock2(uint32_t block[2], const DES3_KEY_SCHEDULE2* ks) {
  // The first key serves again as the third, so two schedules are enough.
  DES3_EncryptBlock3(block, &ks->k1, &ks->k2, &ks->k1);
}

void DES3_DecryptBlock2(uint32_t block[2], const DES3_KEY_SCHEDULE2* ks) {
  DES3_DecryptBlock3(block, &ks->k1, &ks->k2, &ks->k1);
}

void DES3_EncryptBlock3(uint32_t block[2], const DES_KEY_SCHEDULE* k1, const DES_KEY_SCHEDULE* k2,
                        const DES_KEY_SCHEDULE* k3) {
  // Encrypt, decrypt, encrypt. The final permutation of one DES would cancel the initial one of
  // the next, so one pair encloses all 48 rounds. If k1 and k2 are equal, the first two runs
  // cancel and single DES under k3 remains.
  permuted(block, [=](uint32_t& l, uint32_t& r) {
    encrypt_rounds(l, r, *k1);
    decrypt_rounds(l, r, *k2);
    encrypt_rounds(l, r, *k3);
  });
}

void DES3_DecryptBlock3(uint32_t block[2], const DES_KEY_SCHEDULE* k1, const DES_KEY_SCHEDULE* k2,
                        const DES_KEY_SCHEDULE* k3) {
  // Undoes the encryption from the outside in: k3 first, then k2 in the opposite direction, then
  // k1.
  permuted(block, [=](uint32_t& l, uint32_t& r) {
    decrypt_rounds(l, r, *k3);
    encrypt_rounds(l, r, *k2);
    decrypt_rounds(l, r, *k1);
  });
}

TK_BLOCK64_DEFINE_MODES(DES, DES_KEY_SCHEDULE, DES_EncryptBlock, DES_DecryptBlock, kLsbFirst,
                        kRegisterShift);
TK_BLOCK64_DEFINE_MODES(DES3, DES3_KEY_SCHEDULE2, DES3_EncryptBlock2, DES3_DecryptBlock2, kLsbFirst,
                        kRegisterShift);

namespace {

using cipher::block64::block_function;
using cipher::block64::WordOrder;

auto encryptor3(const DES_KEY_SCHEDULE* k1, const DES_KEY_SCHEDULE* k2,
                const DES_KEY_SCHEDULE* k3) {
  // The returned function captures the three pointers, not the schedules, which must therefore
  // outlive it.
  return block_function<WordOrder::kLsbFirst>(
      [=](uint32_t* w) { DES3_EncryptBlock3(w, k1, k2, k3); });
}

auto decryptor3(const DES_KEY_SCHEDULE* k1, const DES_KEY_SCHEDULE* k2,
                const DES_KEY_SCHEDULE* k3) {
  return block_function<WordOrder::kLsbFirst>(
      [=](uint32_t* w) { DES3_DecryptBlock3(w, k1, k2, k3); });
}

}  // namespace

void DES3_CBCCrypt3(const uint8_t* in, uint8_t* out, uint32_t length, const DES_KEY_SCHEDULE* k1,
                    const DES_KEY_SCHEDULE* k2, const DES_KEY_SCHEDULE* k3, uint8_t* iv,
                    int encrypt) {
  const uint64_t last =
      encrypt != 0 ? cipher::block64::cbc_encrypt(in, out, length, iv, encryptor3(k1, k2, k3))
                   : cipher::block64::cbc_decrypt(in, out, length, iv, decryptor3(k1, k2, k3));
  // The last chaining value goes back into iv, so a following call with the same buffer continues
  // the chain. A caller that needs the original IV has to keep a copy.
  plat::store_be64(iv, last);
}

void DES3_ECBCrypt3(const uint8_t* in, uint8_t* out, uint32_t length, const DES_KEY_SCHEDULE* k1,
                    const DES_KEY_SCHEDULE* k2, const DES_KEY_SCHEDULE* k3,
                    const uint8_t* /*unused*/, int encrypt) {
  if (encrypt != 0)
    cipher::block64::ecb_encrypt(in, out, length, encryptor3(k1, k2, k3));
  else
    cipher::block64::ecb_decrypt(in, out, length, decryptor3(k1, k2, k3));
}

namespace {

// The three schedules of a 24-byte key, wiped when they go.
class TripleKey {
 public:
  TripleKey() = default;
  // Copying is ruled out so that the schedules exist in one place only, where the destructor wipes
  // them.
  TripleKey(const TripleKey&) = delete;
  TripleKey& operator=(const TripleKey&) = delete;
  ~TripleKey() { plat::secure_wipe(ks_, sizeof ks_); }

  // key must not be null: DES3_PrepareKeys would return 0 and leave the schedules unset. Both
  // callers reject null beforehand.
  bool prepare(const uint8_t* key) {
    return DES3_PrepareKeys(key, nullptr, nullptr, &ks_[0], &ks_[1], &ks_[2]) == 0;
  }

  // fn(in, out, length, chain) over whole blocks, CBC or ECB.
  auto buffer_function(bool cbc, int encrypt) const {
    // The function captures this and reads ks_ through it, so it must not be used after the
    // TripleKey is gone. In ECB mode chain is ignored and may be null.
    return [this, cbc, encrypt](const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* chain) {
      if (cbc)
        DES3_CBCCrypt3(in, out, length, &ks_[0], &ks_[1], &ks_[2], chain, encrypt);
      else
        DES3_ECBCrypt3(in, out, length, &ks_[0], &ks_[1], &ks_[2], nullptr, encrypt);
    };
  }

 private:
  DES_KEY_SCHEDULE ks_[3];
};

int encrypt_padded(bool cbc, const uint8_t* key, uint8_t* iv, const uint8_t* in, uint32_t length,
                   uint8_t* out, uint32_t* outLength) {
  // Empty input may come with a null in. The length limit leaves room for one more block, so that
  // adding the padding cannot wrap the 32-bit count.
  if (key == nullptr || (cbc && iv == nullptr) || (in == nullptr && length != 0) ||
      out == nullptr || outLength == nullptr || length > UINT32_MAX - cipher::block64::kBlockBytes)
    return -1;
  // The destructor wipes the schedules on every return from here on, also when prepare fails after
  // setting some of them.
  TripleKey keys;
  if (!keys.prepare(key)) return -1;
  *outLength = cipher::block64::pad_and_encrypt(in, length, out, cbc ? iv : nullptr,
                                                keys.buffer_function(cbc, 1));
  return 0;
}

int decrypt_padded(T_ASN1_SESSION* status, bool cbc, const uint8_t* key, uint8_t* iv,
                   const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) {
  // Unlike encryption, a null in is rejected even when length is 0.
  if (key == nullptr || (cbc && iv == nullptr) || in == nullptr || out == nullptr ||
      outLength == nullptr)
    return -1;
  TripleKey keys;
  if (!keys.prepare(key)) return -1;
  if (!cipher::block64::decrypt_and_unpad(in, length, out, outLength, cbc ? iv : nullptr,
                                          keys.buffer_function(cbc, 0))) {
    // Only a failure of this step is recorded in status, which may be null. Bad arguments and
    // rejected keys also return -1 but leave status alone.
    if (status != nullptr) status->status = T_ERR_KEY_LENGTH;
    return -1;
  }
  return 0;
}

}  // namespace

int DES3_CBCEncryptPad(T_ASN1_SESSION* /*status*/, const uint8_t* key, uint8_t* iv,
                       const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) {
  return encrypt_padded(true, key, iv, in, length, out, outLength);
}

int DES3_ECBEncryptPad(T_ASN1_SESSION* /*status*/, const uint8_t* key, uint8_t* /*iv*/,
                       const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) {
  // The null IV passes the argument check because cbc is false; an IV given by the caller is
  // ignored.
  return encrypt_padded(false, key, nullptr, in, length, out, outLength);
}

int DES3_CBCDecryptPad(T_ASN1_SESSION* status, const uint8_t* key, uint8_t* iv, const uint8_t* in,
                       uint32_t length, uint8_t* out, uint32_t* outLength) {
  return decrypt_padded(status, true, key, iv, in, length, out, outLength);
}

int DES3_ECBDecryptPad(T_ASN1_SESSION* status, const uint8_t* key, uint8_t* /*iv*/,
                       const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) {
  return decrypt_padded(status, false, key, nullptr, in, length, out, outLength);
}
