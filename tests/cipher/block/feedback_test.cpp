// SEED in CFB and OFB: which bytes a call processes, what it leaves in the
// IV, and that any feedback width from 1 to 128 bits round-trips and
// continues across calls.
#include <gtest/gtest.h>

#include <string>

#include "cipher/block/seed.h"
#include "support/vector_file.h"
#include "written.h"

namespace {

using block_test::written_extent;
using tk_test::Bytes;
using tk_test::from_hex;

const Bytes kIv = from_hex("000102030405060708090a0b0c0d0e0f");

const SEED_KEY_SCHEDULE* schedule() {
  static const SEED_KEY_SCHEDULE ks = [] {
    SEED_KEY_SCHEDULE k;
    SEED_SetKey(&k, from_hex("28dbc3bc49ffd87dcfa509b11d422be7").data());
    return k;
  }();
  return &ks;
}

Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x5c + 13 * i);
  return b;
}

using FeedbackFn = void (*)(const uint8_t*, uint8_t*, const SEED_KEY_SCHEDULE*, int32_t, uint32_t,
                            uint8_t*);

void ofb_encrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* s, int32_t bits,
                 uint32_t n, uint8_t* iv) {
  SEED_OFBEncrypt(in, out, s, bits, n, iv, nullptr);
}
void ofb_decrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* s, int32_t bits,
                 uint32_t n, uint8_t* iv) {
  SEED_OFBDecrypt(in, out, s, bits, n, iv, nullptr);
}

struct FeedbackMode {
  const char* name;
  FeedbackFn encrypt;
  FeedbackFn decrypt;
};
const FeedbackMode kModes[] = {
    {"CFB", SEED_CFBEncrypt, SEED_CFBDecrypt},
    {"OFB", ofb_encrypt, ofb_decrypt},
};

// With 128-bit feedback, 40 bytes make two steps: the last 8 bytes stay as
// they were, and the IV ends as the last ciphertext block (CFB) or the last
// key-stream block (OFB); either way the ciphertext of the last step XOR its
// plaintext for OFB.
TEST(SeedFeedback, FullWidthProcessesWholeBlocksAndLeavesTheRegisterInTheIv) {
  const Bytes data = pattern(40);
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.name);
    Bytes iv = kIv;
    Bytes out(40, 0xee);
    m.encrypt(data.data(), out.data(), schedule(), 128, 40, iv.data());
    EXPECT_EQ(Bytes(out.begin() + 32, out.end()), Bytes(8, 0xee));
    Bytes last(16);
    for (int i = 0; i < 16; ++i) {
      last[i] = std::string(m.name) == "CFB" ? out[16 + i]
                                             : static_cast<uint8_t>(out[16 + i] ^ data[16 + i]);
    }
    EXPECT_EQ(iv, last);

    Bytes back_iv = kIv;
    Bytes back(32);
    m.decrypt(out.data(), back.data(), schedule(), 128, 32, back_iv.data());
    EXPECT_EQ(back, Bytes(data.begin(), data.begin() + 32));
    EXPECT_EQ(back_iv, iv);
  }
}

// Every width round-trips, processes only whole steps of (n + 7) / 8 bytes,
// works in place, and gives the same result in one call or two.
TEST(SeedFeedback, AnyWidthRoundTripsAndContinuesAcrossCalls) {
  const Bytes data = pattern(61);
  for (const auto& m : kModes) {
    for (const int32_t bits : {1, 7, 8, 12, 24, 63, 64, 65, 100, 120, 127, 128}) {
      SCOPED_TRACE(std::string(m.name) + "-" + std::to_string(bits));
      const uint32_t step = static_cast<uint32_t>(bits + 7) / 8;
      const uint32_t used = 61 / step * step;
      Bytes iv = kIv;
      Bytes ct(61);
      EXPECT_EQ(written_extent(80,
                               [&](uint8_t* out) {
                                 Bytes v = kIv;
                                 m.encrypt(data.data(), out, schedule(), bits, 61, v.data());
                               }),
                used);
      m.encrypt(data.data(), ct.data(), schedule(), bits, 61, iv.data());

      // Only the low bits of a partial byte carry data.
      Bytes expected(data.begin(), data.begin() + used);
      if (bits % 8 != 0) {
        for (uint32_t i = step - 1; i < used; i += step)
          expected[i] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
      }
      Bytes back_iv = kIv;
      Bytes back = Bytes(ct.begin(), ct.begin() + used);
      m.decrypt(back.data(), back.data(), schedule(), bits, used, back_iv.data());
      EXPECT_EQ(back, expected);
      EXPECT_EQ(back_iv, iv);

      const uint32_t first = step * 2;
      Bytes split_iv = kIv;
      Bytes split(used);
      m.encrypt(data.data(), split.data(), schedule(), bits, first, split_iv.data());
      m.encrypt(data.data() + first, split.data() + first, schedule(), bits, used - first,
                split_iv.data());
      EXPECT_EQ(split, Bytes(ct.begin(), ct.begin() + used));
      EXPECT_EQ(split_iv, iv);
    }
  }
}

// A width below 1 would never advance and one above 128 means nothing: the
// call does nothing at all.
TEST(SeedFeedback, WidthsOutsideOneTo128DoNothing) {
  const Bytes data = pattern(32);
  for (const auto& m : kModes) {
    for (const int32_t bits : {0, -8, 129, 256}) {
      SCOPED_TRACE(std::string(m.name) + " " + std::to_string(bits));
      Bytes iv = kIv;
      EXPECT_EQ(written_extent(32,
                               [&](uint8_t* out) {
                                 m.encrypt(data.data(), out, schedule(), bits, 32, iv.data());
                               }),
                0u);
      EXPECT_EQ(iv, kIv);
    }
  }
}

}  // namespace
