/*
 * Checks conversions between bytes, hex text, 32-bit numbers and decimal serials, above all on
 * odd, malformed and oversized input. The helpers copy each allocated result into a C++ object and
 * free the block at once, so the tests compare plain values.
 */
#include "foundation/text/hex.h"

#include <gtest/gtest.h>

#include <string>

#include "env/alloc.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;

std::string to_hex(const Bytes& b) {
  T_CONTEXT ctx{};
  // A successful conversion must overwrite this preset with 0.
  ctx.lastError = 99;
  char* text = nullptr;
  EXPECT_EQ(T_BytesToHex(&ctx, b.data(), static_cast<int32_t>(b.size()), &text), 0);
  EXPECT_EQ(ctx.lastError, 0);
  std::string s(text);
  T_Free(nullptr, text);
  return s;
}

Bytes from_hex(const char* hex) {
  uint8_t* bytes = nullptr;
  int n = -1;
  EXPECT_EQ(T_HexToBytes(nullptr, hex, &bytes, &n), 0);
  Bytes b(bytes, bytes + n);
  // The block holds one byte more than the reported count, and that byte is zero.
  EXPECT_EQ(bytes[n], 0);
  T_Free(nullptr, bytes);
  return b;
}

std::string serial_to_decimal(const char* hex) {
  char* text = nullptr;
  EXPECT_EQ(T_HexSerialToDecimal(nullptr, hex, &text), 0);
  // An empty serial succeeds without producing a text, so the return code alone does not tell
  // whether there is one to free.
  if (text == nullptr) return "<none>";
  std::string s(text);
  T_Free(nullptr, text);
  return s;
}

TEST(Hex, BytesBecomeLowerCaseDigits) {
  EXPECT_EQ(to_hex({0x00, 0xff, 0x10}), "00ff10");
  EXPECT_EQ(to_hex({}), "");
  EXPECT_EQ(to_hex({0xab, 0xcd, 0xef, 0x01}), "abcdef01");
}

TEST(Hex, TextBecomesBytes) {
  // In zz12 the first pair has no digit and no earlier byte to repeat, so it becomes 0x00.
  const std::pair<const char*, Bytes> cases[] = {
      {"00ff10", {0x00, 0xff, 0x10}},
      {"ABcd", {0xab, 0xcd}},
      {"abc", {0x0a, 0xbc}},  // odd: the first digit stands alone
      {"", {}},
      {"1g", {0x01}},                  // the pair's first digit counts
      {"12zz34", {0x12, 0x12, 0x34}},  // a pair without a digit repeats the last byte
      {"zz12", {0x00, 0x12}},
  };
  for (const auto& [hex, bytes] : cases) EXPECT_EQ(from_hex(hex), bytes) << hex;
  uint8_t* untouched = nullptr;
  // A null text is a success that leaves the output pointer alone, and the count pointer may be
  // null as well.
  EXPECT_EQ(T_HexToBytes(nullptr, nullptr, &untouched, nullptr), 0);
  EXPECT_EQ(untouched, nullptr);
}

TEST(Hex, TextBecomesANumber) {
  // One bad character makes the whole result 0: 12g4 does not yield 0x12. Of nine digits the last
  // eight remain, as the first is shifted out of the 32 bits.
  const std::pair<const char*, uint32_t> cases[] = {
      {"0", 0},    {"1f", 0x1f}, {"DeadBeef", 0xdeadbeef},  {"ffffffff", 0xffffffff}, {"", 0},
      {"12g4", 0}, {"-1", 0},    {"123456789", 0x23456789},
  };
  for (const auto& [hex, value] : cases) EXPECT_EQ(T_HexToUInt32(nullptr, hex), value) << hex;
}

TEST(Hex, SerialsBecomeSignedDecimal) {
  // The sign comes from bit 63, not from the top bit of the text: ff is 255, while sixteen f
  // digits give -1. An odd count is fine: 123 is 256 + 32 + 3 = 291.
  const std::pair<const char*, const char*> cases[] = {
      {"0100", "256"},
      {"ff", "255"},
      {"7fffffffffffffff", "9223372036854775807"},
      {"ffffffffffffffff", "-1"},
      {"8000000000000000", "-9223372036854775808"},
      {"01ffffffffffffffff", "-1"},  // only the low 64 bits count
      {"123", "291"},
  };
  for (const auto& [hex, dec] : cases) EXPECT_EQ(serial_to_decimal(hex), dec) << hex;
  EXPECT_EQ(serial_to_decimal(""), "<none>");
}

}  // namespace
