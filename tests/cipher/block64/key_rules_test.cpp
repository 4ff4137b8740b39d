// Key rules of RC5, IDEA and Blowfish that the published vectors do not
// reach: round counts, key lengths, zero subkeys.
#include <gtest/gtest.h>

#include <cstring>

#include "cipher/block64/blowfish.h"
#include "cipher/block64/idea.h"
#include "cipher/block64/rc5.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;

Bytes counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(5 * i + 7);
  return b;
}

RC5_KEY_RECORD rc5(const Bytes& key, int32_t rounds) {
  RC5_KEY_RECORD r;
  EXPECT_EQ(RC5_SetKey(&r, key.data(), static_cast<uint32_t>(key.size()), rounds), 0);
  return r;
}

TEST(Rc5, RoundsOutsideZeroToSixteenBecomeSixteen) {
  const Bytes key = counting(16);
  const RC5_KEY_RECORD sixteen = rc5(key, 16);
  EXPECT_EQ(sixteen.rounds, 16u);
  for (int32_t rounds : {17, 20, -1, INT32_MIN}) {
    const RC5_KEY_RECORD r = rc5(key, rounds);
    EXPECT_EQ(r.rounds, 16u) << rounds;
    EXPECT_EQ(std::memcmp(&r, &sixteen, sizeof r), 0) << rounds;
  }
  EXPECT_EQ(rc5(key, 12).rounds, 12u);
}

// A round count above 16 written into the record later runs 16 rounds
// rather than reading past the key table.
TEST(Rc5, BlockFunctionsNeverRunMoreThanSixteenRounds) {
  const RC5_KEY_RECORD sixteen = rc5(counting(16), 16);
  RC5_KEY_RECORD forty = sixteen;
  forty.rounds = 40;
  uint32_t a[2] = {1, 2}, b[2] = {1, 2};
  RC5_EncryptBlock(a, &sixteen);
  RC5_EncryptBlock(b, &forty);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  RC5_DecryptBlock(b, &forty);
  EXPECT_EQ(b[0], 1u);
  EXPECT_EQ(b[1], 2u);
}

TEST(Rc5, ZeroRoundsOnlyAddTheFirstTwoSubkeys) {
  const RC5_KEY_RECORD r = rc5(counting(16), 0);
  uint32_t block[2] = {0x01020304, 0xfffffff0};
  RC5_EncryptBlock(block, &r);
  EXPECT_EQ(block[0], 0x01020304 + r.s[0]);
  EXPECT_EQ(block[1], 0xfffffff0 + r.s[1]);
}

// Keys of every length round-trip, the empty key and keys long enough to
// be mixed on the heap included; a 5-byte key fills a second word.
TEST(Rc5, AnyKeyLength) {
  for (std::size_t n : {0u, 1u, 4u, 5u, 8u, 255u, 256u, 257u, 1000u}) {
    const RC5_KEY_RECORD r = rc5(counting(n), 12);
    uint32_t block[2] = {0xdeadbeef, 0x01234567};
    RC5_EncryptBlock(block, &r);
    RC5_DecryptBlock(block, &r);
    EXPECT_EQ(block[0], 0xdeadbeefu) << n;
    EXPECT_EQ(block[1], 0x01234567u) << n;
  }
  const RC5_KEY_RECORD four = rc5(counting(4), 12);
  const RC5_KEY_RECORD five = rc5(counting(5), 12);
  EXPECT_NE(std::memcmp(&four, &five, sizeof four), 0) << "the fifth byte counts";
}

// Zero key words make zero multiplicative subkeys, which stand for 65536.
TEST(Idea, DecryptionInvertsEncryptionForKeysWithZeroWords) {
  const char* keys[] = {
      "00000000000000000000000000000000", "00010000000200000000000300000000",
      "ffff0000ffff0000ffff0000ffff0000", "0000000000000000000000000000ffff",
      "000102030405060708090a0b0c0d0e0f",
  };
  const uint32_t blocks[][2] = {
      {0, 0}, {0x00000001, 0x00010000}, {0xffffffff, 0xffff0000}, {0x12345678, 0x9abcdef0}};
  for (const char* hex : keys) {
    IDEA_KEY_RECORD r;
    IDEA_SetKey(&r, from_hex(hex).data());
    for (const auto& plain : blocks) {
      uint32_t b[2] = {plain[0], plain[1]};
      IDEA_EncryptBlock(b, &r);
      IDEA_DecryptBlock(b, &r);
      EXPECT_EQ(b[0], plain[0]) << hex;
      EXPECT_EQ(b[1], plain[1]) << hex;
    }
  }
}

BLOWFISH_KEY_STATE blowfish(const Bytes& key) {
  BLOWFISH_KEY_STATE st;
  EXPECT_EQ(Blowfish_SetKey(&st, key.data(), static_cast<uint32_t>(key.size())), 0);
  return st;
}

bool same(const BLOWFISH_KEY_STATE& a, const BLOWFISH_KEY_STATE& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Blowfish, OnlyTheFirst72KeyBytesCount) {
  const Bytes key = counting(80);
  EXPECT_TRUE(same(blowfish(key), blowfish(Bytes(key.begin(), key.begin() + 72))));
  EXPECT_FALSE(same(blowfish(key), blowfish(Bytes(key.begin(), key.begin() + 71))));
}

// The key is taken cyclically: one byte is that byte in every position.
TEST(Blowfish, ShortKeysRepeat) {
  EXPECT_TRUE(same(blowfish(Bytes{0x5c}), blowfish(Bytes(72, 0x5c))));
  EXPECT_TRUE(same(blowfish(from_hex("a1b2c3")), blowfish(from_hex("a1b2c3a1b2c3"))));
}

TEST(Blowfish, EmptyKeyIsRefused) {
  BLOWFISH_KEY_STATE st;
  std::memset(&st, 0x5a, sizeof st);
  const uint8_t byte = 1;
  EXPECT_EQ(Blowfish_SetKey(&st, &byte, 0), -1);
  EXPECT_EQ(st.p[0], 0x5a5a5a5au);
}

}  // namespace
