// The MD5 state reader and the keyed MD5 variant of MD5-MAC. The variant has
// no published vectors: it is checked against plain MD5 where the two must
// agree, and against a short loop-form model of the RFC 1321 compression
// with the step key added to each round's constants.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "cipher/digest/md5.h"
#include "plat/bytes.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::to_hex;
using Words16 = std::array<uint32_t, 16>;
using State = std::array<uint32_t, 4>;

// RFC 1321, section 3.4, as a loop; key word r is added in round r + 1.
State model_compress(State s, const Words16& x, const std::array<uint32_t, 4>& key) {
  static constexpr int kShift[4][4] = {
      {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
  for (int i = 0; i < 64; ++i) {
    const int r = i / 16;
    uint32_t f = 0;
    int g = 0;
    switch (r) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    const auto t = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    const uint32_t sum = a + f + x[g] + t + key[r];
    a = d;
    d = c;
    c = b;
    b += plat::rotl(sum, kShift[r][i % 4]);
  }
  return {s[0] + a, s[1] + b, s[2] + c, s[3] + d};
}

class Md5MacTest : public testing::Test {
 protected:
  std::mt19937 rng_{20240601};
  uint32_t word() { return static_cast<uint32_t>(rng_()); }
  Words16 block() {
    Words16 x;
    for (auto& w : x) w = word();
    return x;
  }
  State state() { return {word(), word(), word(), word()}; }
  Bytes bytes(std::size_t n) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(word());
    return b;
  }
};

std::array<uint8_t, 16> key_bytes(const std::array<uint32_t, 4>& words) {
  std::array<uint8_t, 16> key{};
  for (int i = 0; i < 4; ++i) plat::store_le32(key.data() + 4 * i, words[i]);
  return key;
}

TEST_F(Md5MacTest, TransformAddsEachKeyWordToItsOwnRound) {
  const std::array<std::array<uint32_t, 4>, 6> keys = {{
      {0, 0, 0, 0},
      {word(), 0, 0, 0},
      {0, word(), 0, 0},
      {0, 0, word(), 0},
      {0, 0, 0, word()},
      {word(), word(), word(), word()},
  }};
  for (const auto& key : keys) {
    const Words16 x = block();
    const State start = state();
    State keyed = start;
    MD5MAC_Transform(keyed.data(), x.data(), key_bytes(key).data());
    EXPECT_EQ(keyed, model_compress(start, x, key))
        << std::hex << key[0] << key[1] << key[2] << key[3];
  }
}

TEST_F(Md5MacTest, ZeroStepKeyIsPlainMd5Transform) {
  const std::array<uint8_t, 16> zero{};
  for (int i = 0; i < 4; ++i) {
    const Words16 x = block();
    State plain = state();
    State keyed = plain;
    MD5_Transform(plain.data(), x.data());
    MD5MAC_Transform(keyed.data(), x.data(), zero.data());
    EXPECT_EQ(keyed, plain);
  }
}

TEST_F(Md5MacTest, StandardPaddingAndZeroKeyGiveMd5) {
  // Set to the MD5 initial value, the keyed functions with a zero step key
  // and the padding source 0x80, 0, ... must compute MD5 itself, for one
  // and two padding blocks.
  std::array<uint8_t, 64> pad{};
  pad[0] = 0x80;
  const std::array<uint8_t, 16> zero{};
  MD5_CTX fresh;
  MD5_Init(&fresh);
  std::array<uint8_t, 16> initial{};
  MD5_GetState(&fresh, initial.data());
  EXPECT_EQ(to_hex(initial), "0123456789abcdeffedcba9876543210");

  for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 119u, 200u}) {
    const Bytes msg = bytes(length);
    Bytes want(MD5_DIGEST_SIZE);
    MD5_Digest(want.data(), msg.data(), static_cast<uint32_t>(msg.size()));

    MD5_CTX ctx;
    MD5MAC_SetState(&ctx, initial.data());
    MD5MAC_Update(&ctx, msg.data(), static_cast<uint32_t>(msg.size()), zero.data());
    Bytes got(MD5_DIGEST_SIZE);
    MD5MAC_Final(&ctx, got.data(), pad.data(), zero.data());
    EXPECT_EQ(to_hex(got), to_hex(want)) << length;
  }
}

TEST_F(Md5MacTest, FinalTakesItsPaddingFromTheSource) {
  // 10 message bytes leave 46 padding bytes before the length: the result
  // is the keyed hash of message, the first 46 source bytes and the count.
  const Bytes msg = bytes(10);
  const Bytes source = bytes(64);
  const Bytes key = bytes(16);
  const Bytes chaining = bytes(16);

  MD5_CTX ctx;
  MD5MAC_SetState(&ctx, chaining.data());
  MD5MAC_Update(&ctx, msg.data(), 10, key.data());
  Bytes got(MD5_DIGEST_SIZE);
  MD5MAC_Final(&ctx, got.data(), source.data(), key.data());

  // The one last block: message, padding, count of 80 bits.
  std::array<uint8_t, 64> last{};
  std::copy(msg.begin(), msg.end(), last.begin());
  std::copy(source.begin(), source.begin() + 46, last.begin() + 10);
  last[56] = 80;
  Words16 x;
  for (int i = 0; i < 16; ++i) x[i] = plat::load_le32(last.data() + 4 * i);
  State s;
  std::array<uint32_t, 4> k;
  for (int i = 0; i < 4; ++i) {
    s[i] = plat::load_le32(chaining.data() + 4 * i);
    k[i] = plat::load_le32(key.data() + 4 * i);
  }
  s = model_compress(s, x, k);
  Bytes want(16);
  for (int i = 0; i < 4; ++i) plat::store_le32(want.data() + 4 * i, s[i]);
  EXPECT_EQ(to_hex(got), to_hex(want));
}

TEST_F(Md5MacTest, GetStateReadsTheChainingValueWithoutFinishing) {
  const Bytes msg = bytes(64 + 5);
  MD5_CTX ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, msg.data(), static_cast<uint32_t>(msg.size()));
  const MD5_CTX before = ctx;

  State want = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  Words16 x;
  for (int i = 0; i < 16; ++i) x[i] = plat::load_le32(msg.data() + 4 * i);
  MD5_Transform(want.data(), x.data());

  std::array<uint8_t, 16> got{};
  MD5_GetState(&ctx, got.data());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plat::load_le32(got.data() + 4 * i), want[i]);
  EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

}  // namespace
