// HIGHT streaming and one-shot functions: PKCS#5 padding, the held-back last
// block of decryption, output sizes and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/block/hight.h"
#include "support/vector_file.h"
#include "written.h"

namespace {

using block_test::written_extent;
using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

const Bytes kKey = from_hex("88e34f8f081779f1e9f394370ad40589");
const Bytes kIv = from_hex("268d66a735a81a81");

Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x21 + 5 * i);
  return b;
}

uint32_t padded_size(std::size_t n) { return static_cast<uint32_t>(n / 8 * 8 + 8); }

struct OneShot {
  const char* name;
  uint32_t (*encrypt)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
  uint32_t (*decrypt)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
  // The same over whole blocks without padding.
  void (*raw)(const uint8_t* key, uint32_t encrypt, const uint8_t* in, uint32_t length,
              uint8_t* out);
};

uint32_t ecb_encrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_ECBEncrypt(key, 0, in, n, out);
}
uint32_t ecb_decrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_ECBDecrypt(key, 0, in, n, out);
}
uint32_t cbc_encrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_CBCEncrypt(key, kIv.data(), in, n, out);
}
uint32_t cbc_decrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_CBCDecrypt(key, kIv.data(), in, n, out);
}
void ecb_raw(const uint8_t* key, uint32_t encrypt, const uint8_t* in, uint32_t n, uint8_t* out) {
  uint8_t ks[HIGHT_KEY_SCHEDULE_SIZE];
  HIGHT_SetKey(key, ks);
  HIGHT_ECBProcess(ks, encrypt, nullptr, in, n, out);
}
void cbc_raw(const uint8_t* key, uint32_t encrypt, const uint8_t* in, uint32_t n, uint8_t* out) {
  uint8_t ks[HIGHT_KEY_SCHEDULE_SIZE];
  HIGHT_SetKey(key, ks);
  Bytes iv = kIv;
  HIGHT_CBCProcess(ks, encrypt, iv.data(), in, n, out);
}

const OneShot kOneShots[] = {
    {"ECB", ecb_encrypt, ecb_decrypt, ecb_raw},
    {"CBC", cbc_encrypt, cbc_decrypt, cbc_raw},
};

// Encryption pads to the next multiple of 8 (a whole block of 0x08 for
// whole-block input) and writes exactly that; decryption returns the data,
// with the padding bytes left in the output behind it.
TEST(HightOneShot, PadsAndRoundTrips) {
  for (const auto& m : kOneShots) {
    for (const std::size_t n : {1, 5, 7, 8, 9, 16, 23, 40}) {
      SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(n) + " bytes");
      const Bytes data = pattern(n);
      const uint32_t size = padded_size(n);
      EXPECT_EQ(written_extent(n + 16,
                               [&](uint8_t* out) {
                                 EXPECT_EQ(m.encrypt(kKey.data(), nullptr, data.data(),
                                                     static_cast<uint32_t>(n), out),
                                           size);
                               }),
                size);
      Bytes ct(size);
      m.encrypt(kKey.data(), nullptr, data.data(), static_cast<uint32_t>(n), ct.data());

      Bytes padded = data;
      padded.resize(size, static_cast<uint8_t>(size - n));
      Bytes expected(size);
      m.raw(kKey.data(), 1, padded.data(), size, expected.data());
      EXPECT_EQ(to_hex(ct), to_hex(expected));

      Bytes back(size + 16, 0xee);
      EXPECT_EQ(m.decrypt(kKey.data(), nullptr, ct.data(), size, back.data()), n);
      EXPECT_EQ(to_hex(Bytes(back.begin(), back.begin() + size)), to_hex(padded));
      EXPECT_EQ(Bytes(back.begin() + size, back.end()), Bytes(16, 0xee));
    }
  }
}

TEST(HightOneShot, EmptyInputFails) {
  uint8_t out[16];
  const uint8_t in[1] = {0};
  for (const auto& m : kOneShots) {
    EXPECT_EQ(m.encrypt(kKey.data(), nullptr, in, 0, out), 0u) << m.name;
    EXPECT_EQ(m.decrypt(kKey.data(), nullptr, in, 0, out), 0u) << m.name;
  }
  EXPECT_EQ(HIGHT_CBCEncrypt(kKey.data(), nullptr, in, 1, out), 0u);
  EXPECT_EQ(HIGHT_ECBEncrypt(nullptr, 0, in, 1, out), 0u);
}

// Padding that is not 1 to 8 equal bytes, and input that is not whole
// blocks, fail the decryption.
TEST(HightOneShot, BadPaddingFails) {
  struct Case {
    const char* what;
    Bytes last_block;
  };
  const Case cases[] = {
      {"pad byte 9", from_hex("0909090909090909")},
      {"pad byte 0", from_hex("4142434445464700")},
      {"03 03 02", from_hex("4142434445030302")},
      {"08 with a stray byte", from_hex("0808080808080807")},
  };
  for (const auto& m : kOneShots) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(m.name) + ": " + c.what);
      Bytes plain = pattern(8);
      plain.insert(plain.end(), c.last_block.begin(), c.last_block.end());
      Bytes ct(16);
      m.raw(kKey.data(), 1, plain.data(), 16, ct.data());
      Bytes out(16);
      EXPECT_EQ(m.decrypt(kKey.data(), nullptr, ct.data(), 16, out.data()), 0u);
    }
    const Bytes ct = pattern(12);
    Bytes out(12);
    EXPECT_EQ(m.decrypt(kKey.data(), nullptr, ct.data(), 12, out.data()), 0u)
        << m.name << ": 12 bytes";
  }
}

// Decryption fed 3 + 5 + 8 bytes: nothing, then a held block, then the held
// block goes out as the new one is held; the final writes its data part.
TEST(HightStream, DecryptionHoldsTheLastBlockBack) {
  const Bytes data = pattern(13);
  Bytes ct(16);
  ASSERT_EQ(HIGHT_CBCEncrypt(kKey.data(), kIv.data(), data.data(), 13, ct.data()), 16u);

  HIGHT_CTX ctx;
  ASSERT_EQ(HIGHT_CBCInit(&ctx, 0, kKey.data(), kIv.data()), 1);
  Bytes out(32);
  uint32_t total = 0;
  const uint32_t expected_lengths[] = {0, 0, 8};
  std::size_t pos = 0;
  int step = 0;
  for (const uint32_t piece : {3u, 5u, 8u}) {
    uint32_t n = 99;
    ASSERT_EQ(
        HIGHT_CBCUpdate(&ctx, ct.data() + pos, static_cast<int32_t>(piece), out.data() + total, &n),
        1);
    EXPECT_EQ(n, expected_lengths[step++]);
    pos += piece;
    total += n;
  }
  EXPECT_EQ(ctx.held, 1u);
  uint32_t n = 99;
  ASSERT_EQ(HIGHT_CBCFinal(&ctx, out.data() + total, &n), 1);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + total + n), data);
}

// Any split of the input gives the one-shot result, both ways.
TEST(HightStream, SplitsEqualOneShot) {
  const Bytes data = pattern(37);
  for (const auto& m : kOneShots) {
    const bool cbc = std::string(m.name) == "CBC";
    Bytes ct(40);
    ASSERT_EQ(m.encrypt(kKey.data(), nullptr, data.data(), 37, ct.data()), 40u);
    for (const std::vector<uint32_t>& pieces :
         {std::vector<uint32_t>{37}, {1, 1, 35}, {7, 9, 21}, {8, 8, 8, 13}, {16, 21}}) {
      SCOPED_TRACE(m.name);
      HIGHT_CTX ctx;
      ASSERT_EQ(cbc ? HIGHT_CBCInit(&ctx, 1, kKey.data(), kIv.data())
                    : HIGHT_ECBInit(&ctx, 1, kKey.data(), 0),
                1);
      Bytes out(48);
      uint32_t total = 0;
      std::size_t pos = 0;
      for (const uint32_t piece : pieces) {
        uint32_t n = 0;
        const auto len = static_cast<int32_t>(piece);
        ASSERT_EQ(cbc ? HIGHT_CBCUpdate(&ctx, data.data() + pos, len, out.data() + total, &n)
                      : HIGHT_ECBUpdate(&ctx, data.data() + pos, len, out.data() + total, &n),
                  1);
        pos += piece;
        total += n;
      }
      uint32_t n = 0;
      ASSERT_EQ(cbc ? HIGHT_CBCFinal(&ctx, out.data() + total, &n)
                    : HIGHT_ECBFinal(&ctx, out.data() + total, &n),
                1);
      EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + total + n)), to_hex(ct));

      ASSERT_EQ(cbc ? HIGHT_CBCInit(&ctx, 0, kKey.data(), kIv.data())
                    : HIGHT_ECBInit(&ctx, 0, kKey.data(), 0),
                1);
      total = 0;
      pos = 0;
      for (const uint32_t piece : {5u, 11u, 24u}) {
        ASSERT_EQ(cbc ? HIGHT_CBCUpdate(&ctx, ct.data() + pos, static_cast<int32_t>(piece),
                                        out.data() + total, &n)
                      : HIGHT_ECBUpdate(&ctx, ct.data() + pos, static_cast<int32_t>(piece),
                                        out.data() + total, &n),
                  1);
        pos += piece;
        total += n;
      }
      ASSERT_EQ(cbc ? HIGHT_CBCFinal(&ctx, out.data() + total, &n)
                    : HIGHT_ECBFinal(&ctx, out.data() + total, &n),
                1);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + total + n), data);
    }
  }
}

TEST(HightStream, RefusesMissingArguments) {
  HIGHT_CTX ctx;
  uint8_t buf[16] = {};
  uint32_t n = 0;
  EXPECT_EQ(HIGHT_ECBInit(nullptr, 1, kKey.data(), 0), 0);
  EXPECT_EQ(HIGHT_ECBInit(&ctx, 1, nullptr, 0), 0);
  EXPECT_EQ(HIGHT_CBCInit(&ctx, 1, kKey.data(), nullptr), 0);
  ASSERT_EQ(HIGHT_ECBInit(&ctx, 1, kKey.data(), 0), 1);
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, buf, 0, buf, &n), 0);
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, buf, -1, buf, &n), 0);
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, nullptr, 8, buf, &n), 0);
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, buf, 8, buf, nullptr), 0);
  EXPECT_EQ(HIGHT_ECBFinal(nullptr, buf, &n), 0);
  // A decryption with nothing held has nothing to finish.
  ASSERT_EQ(HIGHT_ECBInit(&ctx, 0, kKey.data(), 0), 1);
  EXPECT_EQ(HIGHT_ECBFinal(&ctx, buf, &n), 0);
}

}  // namespace
