// RC2 key expansion limits and the effective bits of the padded functions.
#include "cipher/block64/rc2.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// Checks how RC2 turns key bytes and effective bits into a schedule, and that the padded functions
// choose those bits from the key length. Schedules made here are either compared byte for byte or
// handed to the unpadded CBC function, whose output then serves as the expected result. Keys come
// from counting(), so a long key and its truncated form share their leading bytes. Refused calls
// are checked by sentinels that must survive.
RC2_KEY_SCHEDULE schedule_of(const Bytes& key, int32_t bits) {
  RC2_KEY_SCHEDULE ks;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so works only in
  // void functions.
  EXPECT_EQ(RC2_SetKey(&ks, static_cast<uint32_t>(key.size()), key.data(), bits), 0);
  return ks;
}

bool same(const RC2_KEY_SCHEDULE& a, const RC2_KEY_SCHEDULE& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Steps by 3 modulo 256, so no value repeats within 256 bytes and a shifted or dropped byte
// changes the key.
Bytes counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(3 * i + 1);
  return b;
}

TEST(Rc2, OutOfRangeArgumentsAreClamped) {
  const Bytes key = counting(16);
  const RC2_KEY_SCHEDULE full = schedule_of(key, 1024);
  // Bit counts below 1 and above 1024 all count as 1024.
  for (int32_t bits : {0, -5, 1025, 2000}) EXPECT_TRUE(same(schedule_of(key, bits), full)) << bits;
  // Shows that the bit count matters at all; without this the equalities above would also hold for
  // a function that ignored it.
  EXPECT_FALSE(same(schedule_of(key, 128), full));

  // Only the first 128 bytes of a longer key count, so 200 bytes expand like their own prefix.
  const Bytes longKey = counting(200);
  EXPECT_TRUE(same(schedule_of(longKey, 1024),
                   schedule_of(Bytes(longKey.begin(), longKey.begin() + 128), 1024)));
}

TEST(Rc2, EmptyKeyIsRefused) {
  RC2_KEY_SCHEDULE ks;
  std::memset(&ks, 0x5a, sizeof ks);
  const uint8_t byte = 0;
  EXPECT_EQ(RC2_SetKey(&ks, 0, &byte, 64), -1);
  // The fill pattern must still be there: a refused key leaves the schedule alone.
  EXPECT_EQ(ks.k[0], 0x5a5a);

  uint8_t iv[8] = {}, out[16];
  uint32_t length = 7;
  EXPECT_EQ(RC2_CBCEncryptPad(nullptr, &byte, 0, iv, out, 0, out, &length), -1);
  EXPECT_EQ(length, 7u);
}

// The padded functions use 8 effective bits per key byte: 40 for a 5-byte
// key, 128 for 16 bytes, and at most 1024 (the first 128 key bytes).
TEST(Rc2, PaddedFunctionsTakeEffectiveBitsFromTheKeyLength) {
  const Bytes m = from_hex("00112233445566778899aabbcc");
  Bytes padded = m;
  padded.resize(16, 3);
  const Bytes startIv = from_hex("fedcba9876543210");
  // 129 bytes would be 1032 bits; the cap makes it 1024, and the last key byte has no effect.
  const std::pair<std::size_t, int32_t> cases[] = {{5, 40}, {16, 128}, {129, 1024}};
  for (const auto& [keyBytes, bits] : cases) {
    const Bytes key = counting(keyBytes);
    Bytes iv = startIv;
    uint8_t out[24];
    uint32_t length = 0;
    ASSERT_EQ(RC2_CBCEncryptPad(nullptr, key.data(), static_cast<uint32_t>(key.size()), iv.data(),
                                m.data(), 13, out, &length),
              0);
    ASSERT_EQ(length, 16u);

    const RC2_KEY_SCHEDULE ks = schedule_of(key, bits);
    Bytes expected(16);
    Bytes chain = startIv;
    RC2_CBCCrypt(padded.data(), expected.data(), 16, &ks, chain.data(), 1);
    EXPECT_EQ(to_hex(Bytes(out, out + 16)), to_hex(expected)) << keyBytes;
    EXPECT_EQ(iv, chain) << keyBytes;
  }
}

TEST(Rc2, CbcCryptLeavesTheLastCiphertextBlockInTheIv) {
  const RC2_KEY_SCHEDULE ks = schedule_of(counting(16), 128);
  const Bytes m = counting(24);
  const Bytes startIv = from_hex("0001020304050607");
  Bytes c(24), p(24);
  Bytes iv = startIv;
  RC2_CBCCrypt(m.data(), c.data(), 24, &ks, iv.data(), 1);
  EXPECT_EQ(iv, Bytes(c.begin() + 16, c.end()));
  iv = startIv;
  RC2_CBCCrypt(c.data(), p.data(), 24, &ks, iv.data(), 0);
  EXPECT_EQ(p, m);
  // When decrypting, the next IV comes from the input, so both directions end on the same
  // ciphertext block and a caller can go on from either.
  EXPECT_EQ(iv, Bytes(c.begin() + 16, c.end()));
}

}  // namespace
