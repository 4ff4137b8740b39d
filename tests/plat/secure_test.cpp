#include "plat/secure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plat/random.h"

namespace {

TEST(Secure, ConstantTimeEqualChecksLengthThenBytes) {
  const std::vector<uint8_t> abc = {1, 2, 3}, abd = {1, 2, 4}, ab = {1, 2}, empty;
  EXPECT_TRUE(plat::ct_equal(abc, abc));
  EXPECT_FALSE(plat::ct_equal(abc, abd));
  EXPECT_FALSE(plat::ct_equal(abc, ab));  // a prefix is not equal
  EXPECT_FALSE(plat::ct_equal(ab, abc));
  EXPECT_TRUE(plat::ct_equal(empty, empty));
}

TEST(Secure, WipeClearsEveryByte) {
  std::vector<uint8_t> secret(37, 0xa5);
  plat::secure_wipe(secret.data(), secret.size());
  EXPECT_EQ(secret, std::vector<uint8_t>(37, 0));
  plat::secure_wipe(nullptr, 10);  // tolerated
  uint8_t key[16];
  std::fill(std::begin(key), std::end(key), 0x5a);
  {
    plat::WipeOnExit guard(key, sizeof key);
    EXPECT_EQ(key[15], 0x5a);
  }
  EXPECT_EQ(std::count(std::begin(key), std::end(key), 0), 16);
}

TEST(Random, FillsWholeBufferWithFreshBytes) {
  std::vector<uint8_t> a(4096), b(4096);
  ASSERT_TRUE(plat::os_random(a));
  ASSERT_TRUE(plat::os_random(b));
  EXPECT_NE(a, b);
  // Every byte value shows up in 4 KiB of real randomness with near certainty;
  // a generator that left the tail untouched would fail this.
  std::vector<int> seen(256);
  for (uint8_t x : a) seen[x]++;
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 0; }), 240);
  EXPECT_NE(std::vector<uint8_t>(a.end() - 16, a.end()), std::vector<uint8_t>(16, 0));
  EXPECT_TRUE(plat::os_random({}));
}

}  // namespace
