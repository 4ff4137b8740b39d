// T_GenerateMAC and T_VerifyMAC: the CBC-MACs' known answers, the round
// trip of every code, and every way a MAC is refused.
#include <gtest/gtest.h>

#include "facade_calls.h"
#include "foundation/facade/mac.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

using tk_test::from_hex;
using tk_test::to_hex;

// Exercises MAC generation and verification through two helpers that wrap byte vectors for the
// toolkit. Generation returns the code, the MAC and whether the output stayed empty; verification
// returns just the code. Known answers pin the CBC-MACs, then each code must accept its own MAC
// and refuse altered ones. The last test covers bad keys, codes, pointers and contexts, where the
// two functions do not always report the same error.
struct Macked {
  int rc;
  Bytes mac;
  bool emptyOut;
};

Macked generate(T_CONTEXT* ctx, int code, const Bytes& key, const Bytes& data) {
  const CSSM_DATA k = data_of(key), d = data_of(data);
  CSSM_DATA out{};
  const int rc = T_GenerateMAC(ctx, code, &k, &d, &out);
  // Taken before take empties the record, or a failed and a successful call would look the same.
  const bool empty = out.Length == 0 && out.Data == nullptr;
  return {rc, take(out), empty};
}

int verify(T_CONTEXT* ctx, int code, const Bytes& key, const Bytes& data, const Bytes& mac) {
  const CSSM_DATA k = data_of(key), d = data_of(data), m = data_of(mac);
  return T_VerifyMAC(ctx, code, &k, &d, &m);
}

const Bytes kDesKey = from_hex("0123456789abcdef");
// Its first half equals kDesKey, so the two known answers for the same text differ through the
// second half and the triple-DES steps.
const Bytes kTwoKey = from_hex("0123456789abcdeffedcba9876543210");
// The FIPS 113 example text, 28 bytes: the MAC zero-fills its last block.
const Bytes kFips113 = tk_test::bytes_of("7654321 Now is the time for ");

TEST(Mac, CbcMacKnownAnswers) {
  auto ctx = tk_test::open_context();
  struct Case {
    int code;
    Bytes key;
    Bytes data;
    const char* mac;
  } cases[] = {
      {T_MAC_DES_CBC, kDesKey, kFips113, "f1d30f6849312ca4"},
      {T_MAC_3DES_CBC, kTwoKey, kFips113, "e5e7a413c3e3f4b5"},
      // A whole number of blocks, none included, gains a zero block.
      {T_MAC_DES_CBC, kDesKey, {}, "d5d44ff720683d0d"},
  };
  for (const Case& c : cases) {
    const Macked m = generate(ctx.get(), c.code, c.key, c.data);
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(to_hex(m.mac), c.mac);
    EXPECT_EQ(ctx->lastError, 0);
  }
}

TEST(Mac, EveryCodeVerifiesWhatItGenerates) {
  auto ctx = tk_test::open_context();
  // The code itself is the index into this array, so the keys must stand in the order of the code
  // values.
  const Bytes keys[] = {kDesKey, kTwoKey, from_hex("00112233445566778899")};
  for (int code : {T_MAC_DES_CBC, T_MAC_3DES_CBC, T_MAC_MD5}) {
    // The lengths fall on both sides of the 8-byte block: 7 and 9 need filling, while 0, 8 and 64
    // are already whole.
    for (std::size_t length : {0, 1, 7, 8, 9, 64, 100}) {
      SCOPED_TRACE("code " + std::to_string(code) + " length " + std::to_string(length));
      // The fill byte is never zero (length 7 gives 0x08), so message bytes stay distinct from the
      // zero bytes that complete a block.
      const Bytes data(length, static_cast<uint8_t>(length + 1));
      const Macked m = generate(ctx.get(), code, keys[code], data);
      ASSERT_EQ(m.rc, 0);
      ASSERT_EQ(m.mac.size(), 8u);
      ctx->lastError = 123;
      EXPECT_EQ(verify(ctx.get(), code, keys[code], data, m.mac), 0);
      EXPECT_EQ(ctx->lastError, 123) << "a match stores nothing";
    }
  }
}

TEST(Mac, VerifyRefusesEveryOtherMac) {
  auto ctx = tk_test::open_context();
  const Bytes data = tk_test::bytes_of("ProtectedPart");
  for (int code : {T_MAC_DES_CBC, T_MAC_3DES_CBC, T_MAC_MD5}) {
    SCOPED_TRACE(code);
    const Bytes key = code == T_MAC_3DES_CBC ? kTwoKey : kDesKey;
    const Bytes mac = generate(ctx.get(), code, key, data).mac;
    ASSERT_EQ(mac.size(), 8u);
    // A step of 9 moves to the next byte and the next bit together: 0 is byte 0 bit 0, 9 is byte 1
    // bit 1, 63 is byte 7 bit 7. Eight flips thus touch every byte and every bit position once.
    for (std::size_t bit = 0; bit < 64; bit += 9) {
      Bytes flipped = mac;
      flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      // Reset each round, so the -1 expected below was stored by this call and not by the one
      // before.
      ctx->lastError = 0;
      EXPECT_EQ(verify(ctx.get(), code, key, data, flipped), -1);
      EXPECT_EQ(ctx->lastError, -1);
    }
    // The first 8 bytes still match, so only a check of the length can refuse this one.
    Bytes longer = mac;
    longer.push_back(0);
    EXPECT_EQ(verify(ctx.get(), code, key, data, longer), -1) << "a MAC with a tail";
    EXPECT_EQ(verify(ctx.get(), code, key, data, prefix(mac, 7)), -1);
    EXPECT_EQ(verify(ctx.get(), code, key, data, {}), -1);
    Bytes otherKey = key;
    // DES ignores the lowest bit of each key byte, so flipping 0x01 instead would leave the
    // CBC-MACs unchanged and the old MAC would still verify.
    otherKey[0] ^= 0x10;  // not a parity bit
    EXPECT_EQ(verify(ctx.get(), code, otherKey, data, mac), -1);
    Bytes otherData = data;
    otherData.back() ^= 1;
    EXPECT_EQ(verify(ctx.get(), code, key, otherData, mac), -1);
  }
}

TEST(Mac, Failures) {
  auto ctx = tk_test::open_context();
  const Bytes data = tk_test::bytes_of("data");

  Macked m = generate(ctx.get(), T_MAC_DES_CBC, from_hex("0102030405"), data);
  EXPECT_EQ(m.rc, 30002) << "a DES key of 5 bytes";
  EXPECT_EQ(ctx->lastError, 30002);
  EXPECT_TRUE(m.emptyOut);
  // A key of the wrong length is reported as 30002 here too, not as the -1 of a mismatch.
  EXPECT_EQ(verify(ctx.get(), T_MAC_DES_CBC, from_hex("0102030405"), data, Bytes(8)), 30002);
  EXPECT_EQ(generate(ctx.get(), T_MAC_3DES_CBC, kDesKey, data).rc, 30002);

  m = generate(ctx.get(), 3, kDesKey, data);
  EXPECT_EQ(m.rc, 30019);
  EXPECT_TRUE(m.emptyOut);
  // An unknown code is 30019 when generating but a plain -1 when verifying, so a caller cannot
  // tell it from a wrong MAC by the return value.
  EXPECT_EQ(verify(ctx.get(), 3, kDesKey, data, Bytes(8)), -1);

  const CSSM_DATA k = data_of(kDesKey), d = data_of(data);
  CSSM_DATA out{};
  EXPECT_EQ(T_GenerateMAC(nullptr, T_MAC_DES_CBC, &k, &d, &out), -1);
  // The data record also fills the MAC argument here and in the last call, since both are expected
  // to fail on the context.
  EXPECT_EQ(T_VerifyMAC(nullptr, T_MAC_DES_CBC, &k, &d, &d), -1);
  EXPECT_EQ(T_GenerateMAC(ctx.get(), T_MAC_DES_CBC, nullptr, &d, &out), 30000);
  EXPECT_EQ(T_VerifyMAC(ctx.get(), T_MAC_DES_CBC, &k, &d, nullptr), 30000);
  auto bare = tk_test::new_context();
  EXPECT_EQ(T_GenerateMAC(bare.get(), T_MAC_DES_CBC, &k, &d, &out), 30000);
  EXPECT_EQ(T_VerifyMAC(bare.get(), T_MAC_DES_CBC, &k, &d, &d), 30000);
}

}  // namespace
}  // namespace facade_test
