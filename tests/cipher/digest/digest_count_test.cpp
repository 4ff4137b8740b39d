// The message bit count: its carries, which no practical vector reaches
// (the high word changes only after 2^29 bytes), and where the final block
// carries its high words. Expected final blocks are built by hand and run
// through each algorithm's public compression function.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "cipher/digest/has160.h"
#include "cipher/digest/md4.h"
#include "cipher/digest/md5.h"
#include "cipher/digest/md_block_internal.h"
#include "cipher/digest/ripemd160.h"
#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "cipher/digest/sha512.h"
#include "plat/bytes.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::to_hex;

TEST(DigestBitCount, TwoWordCountCarriesIntoTheHighWord) {
  struct Case {
    uint32_t low, high, length, wantLow, wantHigh;
  };
  const Case cases[] = {
      {0, 0, 1, 8, 0},
      {0xfffffff8, 0, 1, 0, 1},  // carry out of the low word
      {0xfffffff0, 7, 4, 0x10, 8},
      {0, 0, 0x20000000, 0, 1},           // 2^29 bytes are 2^32 bits
      {0, 0, 0xffffffff, 0xfffffff8, 7},  // the length's top bits go to the high word
      {8, 2, 0xffffffff, 0, 10},          // both at once
      {0xffffffff, 0xffffffff, 1, 7, 0},  // modulo 2^64
  };
  for (const Case& c : cases) {
    uint32_t low = c.low, high = c.high;
    cipher::add_bit_count(low, high, c.length);
    EXPECT_EQ(low, c.wantLow) << std::hex << c.low << "+" << c.length;
    EXPECT_EQ(high, c.wantHigh) << std::hex << c.low << "+" << c.length;
  }
}

TEST(DigestBitCount, FourWordCountCarriesThroughEveryWord) {
  using Count = std::array<uint32_t, 4>;
  const std::tuple<Count, uint32_t, Count> cases[] = {
      {{0, 0, 0, 0}, 3, {24, 0, 0, 0}},
      {{0xfffffff8, 0, 0, 0}, 1, {0, 1, 0, 0}},
      {{0, 0, 0, 0}, 0xffffffff, {0xfffffff8, 7, 0, 0}},
      {{0xfffffff8, 0xffffffff, 0, 0}, 1, {0, 0, 1, 0}},
      {{0xfffffff8, 0xffffffff, 0xffffffff, 0}, 1, {0, 0, 0, 1}},
  };
  for (const auto& [start, length, want] : cases) {
    uint32_t count[4] = {start[0], start[1], start[2], start[3]};
    cipher::add_bit_count(count, length);
    EXPECT_EQ((Count{count[0], count[1], count[2], count[3]}), want) << length;
  }
}

// A state whose count is just below a carry: the update of one block must
// carry, and leave the block buffer empty.
template <class Ctx>
void expect_update_carries(void (*init)(Ctx*), void (*update)(Ctx*, const uint8_t*, uint32_t)) {
  Ctx ctx;
  init(&ctx);
  ctx.countLow = 0xfffffe00;  // a whole number of blocks
  ctx.countHigh = 4;
  const uint8_t block[64] = {};
  update(&ctx, block, sizeof block);
  EXPECT_EQ(ctx.countLow, 0u);
  EXPECT_EQ(ctx.countHigh, 5u);
}

TEST(DigestBitCount, UpdatesCarryIntoTheHighWord) {
  expect_update_carries(SHA1_Init, SHA1_Update);
  expect_update_carries(SHA256_Init, SHA256_Update);
  expect_update_carries(HAS160_Init, HAS160_Update);
  expect_update_carries(MD4_Init, MD4_Update);
  expect_update_carries(MD5_Init, MD5_Update);
  expect_update_carries(RIPEMD160_Init, RIPEMD160_Update);

  SHA512_CTX ctx;
  SHA512_Init(&ctx);
  ctx.count[0] = 0xfffffc00;
  ctx.count[1] = 0xffffffff;
  const uint8_t block[128] = {};
  SHA512_Update(&ctx, block, sizeof block);
  EXPECT_EQ(ctx.count[0], 0u);
  EXPECT_EQ(ctx.count[1], 0u);
  EXPECT_EQ(ctx.count[2], 1u);
  EXPECT_EQ(ctx.count[3], 0u);
}

// The only block that Final hashes for an empty buffer: 0x80, zeros, and
// the length field written by put_length at the end.
template <std::size_t N>
std::array<uint8_t, N> padding_block(const std::function<void(uint8_t*)>& put_length,
                                     std::size_t lengthBytes) {
  std::array<uint8_t, N> block{};
  block[0] = 0x80;
  put_length(block.data() + N - lengthBytes);
  return block;
}

// The count 2^32 + 2^10 bits (whole blocks, so the buffer is empty): the
// high word 1 and the low word 0x400 must land in their own places.
constexpr uint32_t kLow = 0x400, kHigh = 1;

void be_length(uint8_t* p) {
  plat::store_be32(p, kHigh);
  plat::store_be32(p + 4, kLow);
}
void le_length(uint8_t* p) {
  plat::store_le32(p, kLow);
  plat::store_le32(p + 4, kHigh);
}

template <class Ctx, std::size_t Size>
Bytes final_with_count(void (*init)(Ctx*), void (*final)(Ctx*, uint8_t*)) {
  Ctx ctx;
  init(&ctx);
  ctx.countLow = kLow;
  ctx.countHigh = kHigh;
  Bytes out(Size);
  final(&ctx, out.data());
  return out;
}

template <std::size_t N>
std::array<uint32_t, N / 4> le_words(const std::array<uint8_t, N>& bytes) {
  std::array<uint32_t, N / 4> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = plat::load_le32(bytes.data() + 4 * i);
  return words;
}

template <class Word, std::size_t N>
Bytes store_words(const Word (&words)[N], std::size_t count, bool bigEndian) {
  Bytes out(count * sizeof(Word));
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t* p = out.data() + i * sizeof(Word);
    if constexpr (sizeof(Word) == 8) {
      plat::store_be64(p, words[i]);
    } else if (bigEndian) {
      plat::store_be32(p, words[i]);
    } else {
      plat::store_le32(p, words[i]);
    }
  }
  return out;
}

TEST(DigestBitCount, FinalWritesTheHighWordOfTheCount) {
  const auto be_block = padding_block<64>(be_length, 8);
  const auto le_block = padding_block<64>(le_length, 8);

  Bytes sha1(SHA1_DIGEST_SIZE);
  SHA1_G(sha1.data(), be_block.data());  // one compression from the initial value
  EXPECT_EQ(to_hex(final_with_count<SHA1_CTX, SHA1_DIGEST_SIZE>(SHA1_Init, SHA1_Final)),
            to_hex(sha1));

  SHA256_CTX sha256;
  SHA256_Init(&sha256);
  SHA256_Transform(be_block.data(), sha256.H);
  EXPECT_EQ(to_hex(final_with_count<SHA256_CTX, SHA256_DIGEST_SIZE>(SHA256_Init, SHA256_Final)),
            to_hex(store_words(sha256.H, 8, true)));

  HAS160_CTX has160;
  HAS160_Init(&has160);
  HAS160_Transform(has160.H, le_block.data());
  EXPECT_EQ(to_hex(final_with_count<HAS160_CTX, HAS160_DIGEST_SIZE>(HAS160_Init, HAS160_Final)),
            to_hex(store_words(has160.H, 5, false)));

  MD4_CTX md4;
  MD4_Init(&md4);
  MD4_Transform(md4.state, le_block.data());
  EXPECT_EQ(to_hex(final_with_count<MD4_CTX, MD4_DIGEST_SIZE>(MD4_Init, MD4_Final)),
            to_hex(store_words(md4.state, 4, false)));

  MD5_CTX md5;
  MD5_Init(&md5);
  MD5_Transform(md5.state, le_words(le_block).data());
  EXPECT_EQ(to_hex(final_with_count<MD5_CTX, MD5_DIGEST_SIZE>(MD5_Init, MD5_Final)),
            to_hex(store_words(md5.state, 4, false)));

  RIPEMD160_CTX ripemd;
  RIPEMD160_Init(&ripemd);
  RIPEMD160_Transform(ripemd.H, le_words(le_block).data(), 64);
  EXPECT_EQ(to_hex(final_with_count<RIPEMD160_CTX, RIPEMD160_DIGEST_SIZE>(RIPEMD160_Init,
                                                                          RIPEMD160_Final)),
            to_hex(store_words(ripemd.H, 5, false)));

  // SHA-512: the count 2^64 + 2^10 bits, in the third word of four.
  const auto sha512_block = padding_block<128>(
      [](uint8_t* p) {
        plat::store_be32(p + 4, kHigh);
        plat::store_be32(p + 12, kLow);
      },
      16);
  SHA512_CTX expected;
  SHA512_Init(&expected);
  SHA512_Transform(sha512_block.data(), &expected);
  SHA512_CTX ctx;
  SHA512_Init(&ctx);
  ctx.count[0] = kLow;
  ctx.count[2] = kHigh;
  Bytes out(SHA512_DIGEST_SIZE);
  SHA512_Final(&ctx, out.data());
  EXPECT_EQ(to_hex(out), to_hex(store_words(expected.H, 8, true)));
}

}  // namespace
