/*
 * Mixes a key of any length into a table of 2 x rounds + 2 words and uses it to encrypt and
 * decrypt blocks of two 32-bit words. The round count is stored in the record with the table, so
 * both directions follow the count chosen in RC5_SetKey.
 */
#include "cipher/block64/rc5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <span>
#include <vector>

#include "plat/bytes.h"
#include "plat/secure.h"

namespace {

constexpr uint32_t kP32 = 0xb7e15163;
constexpr uint32_t kQ32 = 0x9e3779b9;

// Short keys are mixed in a buffer on the stack; longer ones need the heap.
constexpr uint32_t kStackKeyWords = 64;

uint32_t usable_rounds(uint32_t rounds) {
  return std::min(rounds, static_cast<uint32_t>(kRC5MaxRounds));
}

// Needs l zeroed, since key bytes are ORed in, and rounds of at most 16, so that t stays within
// the 34 table entries.
void expand(RC5_KEY_RECORD* record, const uint8_t* key, uint32_t keyLength, uint32_t rounds,
            std::span<uint32_t> l) {
  for (uint32_t i = 0; i < keyLength; ++i) l[i / 4] |= uint32_t{key[i]} << (8 * (i % 4));

  uint32_t* s = record->s;
  const uint32_t t = 2 * rounds + 2;
  const auto c = static_cast<uint32_t>(l.size());
  std::fill(std::begin(record->s), std::end(record->s), 0u);
  s[0] = kP32;
  for (uint32_t i = 1; i < t; ++i) s[i] = s[i - 1] + kQ32;

  uint32_t a = 0, b = 0, i = 0, j = 0;
  // Three passes over the longer array, the shorter one wrapping round. 12 rounds and a 16-byte
  // key give t = 26 and c = 4, so 78 steps.
  for (uint64_t k = 0; k < 3 * uint64_t{std::max(t, c)}; ++k) {
    a = s[i] = std::rotl(s[i] + a + b, 3);
    b = l[j] = std::rotl(l[j] + a + b, static_cast<int>((a + b) & 31));
    i = (i + 1) % t;
    j = (j + 1) % c;
  }
  record->rounds = rounds;
}

}  // namespace

int RC5_SetKey(RC5_KEY_RECORD* record, const uint8_t* key, uint32_t keyLength, int32_t rounds) {
  if (key == nullptr && keyLength != 0) return -1;
  const uint32_t r =
      rounds < 0 || rounds > kRC5MaxRounds ? kRC5MaxRounds : static_cast<uint32_t>(rounds);
  // Rounds up without adding to keyLength first, which could overflow: 5 bytes take 2 words. An
  // empty key still gets one zero word, as expand divides by c.
  const uint32_t c = std::max<uint32_t>(1, keyLength / 4 + (keyLength % 4 != 0));
  if (c <= kStackKeyWords) {
    std::array<uint32_t, kStackKeyWords> l{};
    plat::WipeOnExit wipe(l.data(), sizeof l);
    expand(record, key, keyLength, r, std::span(l).first(c));
    return 0;
  }
  std::vector<uint32_t> l;
  try {
    l.resize(c);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Declared after the vector, so it is destroyed first and wipes the memory before it is freed.
  plat::WipeOnExit wipe(l.data(), l.size() * sizeof l[0]);
  expand(record, key, keyLength, r, l);
  return 0;
}

void RC5_EncryptBlock(uint32_t block[2], const RC5_KEY_RECORD* record) {
  const uint32_t* s = record->s;
  const uint32_t rounds = usable_rounds(record->rounds);
  uint32_t a = block[0] + s[0];
  uint32_t b = block[1] + s[1];
  for (uint32_t i = 1; i <= rounds; ++i) {
    a = std::rotl(a ^ b, static_cast<int>(b & 31)) + s[2 * i];
    b = std::rotl(b ^ a, static_cast<int>(a & 31)) + s[2 * i + 1];
  }
  block[0] = a;
  block[1] = b;
}

void RC5_DecryptBlock(uint32_t block[2], const RC5_KEY_RECORD* record) {
  const uint32_t* s = record->s;
  const uint32_t rounds = usable_rounds(record->rounds);
  uint32_t a = block[0];
  uint32_t b = block[1];
  // Undoes b before a, because encryption computed b last from the new a. With 0 rounds only the
  // two subtractions below remain.
  for (uint32_t i = rounds; i >= 1; --i) {
    b = std::rotr(b - s[2 * i + 1], static_cast<int>(a & 31)) ^ a;
    a = std::rotr(a - s[2 * i], static_cast<int>(b & 31)) ^ b;
  }
  block[0] = a - s[0];
  block[1] = b - s[1];
}

TK_BLOCK64_DEFINE_MODES(RC5, RC5_KEY_RECORD, RC5_EncryptBlock, RC5_DecryptBlock, kLsbFirst,
                        kWholeBlock);
