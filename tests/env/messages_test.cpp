/*
 * Compares the error texts that T_GetErrorMessage builds with expected bytes in CP949, written as
 * hex so that the encoding of this source cannot change them. A fixture fills the two detail texts
 * of a context, and its tests ask for codes whose text is fixed, unknown or completed from those
 * details. The pointer returned leads to one buffer shared by the process, so a text has to be
 * copied before the next one is asked for.
 */
#include "env/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/vector_file.h"

namespace {

using tk_test::from_hex;

std::string cp949(const char* hex) {
  const auto b = from_hex(hex);
  return std::string(b.begin(), b.end());
}

// Expected texts were encoded independently, with Python's cp949 codec.
const std::string kUnknown =
    cp949("becb20bcf620bef8b4c220bfa1b7afb0a120b9dfbbfdc7cfbfb4bdc0b4cfb4d92e");
const std::string kMemory = cp949("b8deb8f0b8ae20c7d2b4e7bfa120bdc7c6d0c7cfbfb4bdc0b4cfb4d92e");
const std::string kNoPath = cp949("c0cec1f5b0e6b7ce20c0d4b7c2c0cc20bef8bdc0b4cfb4d92e20");
const std::string kNoDirServer =
    cp949("b5f0b7bac5e4b8ae20bcadb9f6bfa120bfacb0e1c7d220bcf620bef8bdc0b4cfb4d92e");
const std::string kCaError =
    cp949("434120bcadb9f6bfa1bcad20bfa1b7afc0c0b4e420b8debdc3c1f6b8a620b9debed2bdc0b4cfb4d92e");

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(ctx_.detailText, "decode: bad tag 0x17 at offset 123");
    std::strcpy(ctx_.detailText2, "ldap://dir.example:389");
  }
  // Returning a std::string copies the text out of the shared buffer at once, so two results can
  // be compared.
  std::string message(int code) { return T_GetErrorMessage(&ctx_, code); }
  T_CONTEXT ctx_{};
};

TEST_F(Messages, FixedTextsAreTheStoredBytes) {
  struct Case {
    int code;
    std::string text;
  };
  // Adjacent literals are joined before from_hex sees them, so a split inside an octet, as in
  // "...c32" "0bab8...", still reads as c3 20 ba b8.
  const Case cases[] = {
      {20006, kMemory},
      {60014, kNoPath},  // keeps its trailing blank
      {20016, cp949("bcb1c5c3c7cfbdc520b0f8c0cec0cec1f5bcadb4c220becfc8a3c8adbfeb20c0cec1f5bcadb0a1"
                    "20bef8bdc0b4"
                    "cfb4d92e0ab0e8bcd3c7cfbdc3b7c1b8e920b4d9b8a520b0f8c0cec0cec1f5bcadb8a620bcb1c5"
                    "c3c7d820c1d6"
                    "bdcabdc3bfc02e")},
      {130007, cp949("c7c9b9f8c8a3b0a120b8c2c1f620becabdc0b4cfb4d92c2033b9f8c0ccbbf320bfc0b7f9bdc32"
                     "0bab8bec8c5e4"
                     "c5abc0cc20c0e1b1e2b0d420b5cbb4cfb4d9")},
      {50021, cp949("c1d6c3bc20c0ccb8a7b0fa20c1d6c3bcb4ebbfa1c0ccb8a720c8aec0e5c0cc204553bfcd20bace"
                    "c7d5b5c7c1f620"
                    "becabdc0b4cfb4d92e")},  // with its typo
      {90025, "USER_MOD"},
  };
  for (const Case& c : cases) EXPECT_EQ(message(c.code), c.text) << c.code;
}

TEST_F(Messages, CodesOutsideTheTableGetTheDefault) {
  for (int code : {0, -1, -2, 80000, 50110, 40020, 110000, 130005, 129999, 99999999})
    EXPECT_EQ(message(code), kUnknown) << code;
}

TEST_F(Messages, DetailTextsCompleteSomeMessages) {
  EXPECT_EQ(message(10002), "decode: bad tag 0x17 at offset 123");
  EXPECT_EQ(message(10004), "decode: bad tag 0x17 at offset 123");
  EXPECT_EQ(message(100000), "ldap://dir.example:389");
  EXPECT_EQ(message(50032), kNoDirServer + "\r\n(ldap://dir.example:389)");
  EXPECT_EQ(message(80020), kCaError + " : decode: bad tag 0x17 at offset 123");

  // Clearing the first character empties a text. The fixed parts around it, such as the brackets
  // and the " : ", still appear.
  ctx_.detailText[0] = ctx_.detailText2[0] = '\0';
  EXPECT_EQ(message(10001), "");
  EXPECT_EQ(message(100000), "");
  EXPECT_EQ(message(50032), kNoDirServer + "\r\n()");
  EXPECT_EQ(message(80020), kCaError + " : ");
}

TEST_F(Messages, LongDetailTextsStayInsideTheBuffer) {
  std::memset(ctx_.detailText, 'd', sizeof ctx_.detailText - 1);
  ctx_.detailText[sizeof ctx_.detailText - 1] = '\0';
  EXPECT_EQ(message(10002), std::string(511, 'd'));  // 511 characters come back whole

  // Both fields filled to the last byte, no terminator: nothing past them is read.
  std::memset(ctx_.detailText, 'd', sizeof ctx_.detailText);
  // Message 10003 then gives 512 characters, the whole field, where a terminated one gave 511.
  std::memset(ctx_.detailText2, 'e', sizeof ctx_.detailText2);
  EXPECT_EQ(message(10003), std::string(512, 'd'));
  const std::string full = message(50055);
  // The result is cut at 1023 characters, and the final 'e' shows that the cut falls inside the
  // second detail text.
  EXPECT_EQ(full.size(), 1023u);
  EXPECT_EQ(full.back(), 'e');
  EXPECT_EQ(message(100000), std::string(1023, 'e'));
}

TEST_F(Messages, EachCallOverwritesTheLastText) {
  const char* first = T_GetErrorMessage(&ctx_, 20006);
  // Without this copy the first text would be lost, as the next call writes through the same
  // address.
  const std::string copy = first;
  const char* second = T_GetErrorMessage(&ctx_, 0);
  EXPECT_EQ(first, second);  // one process-wide buffer
  EXPECT_EQ(std::string(first), kUnknown);
  EXPECT_NE(copy, kUnknown);
}

TEST(LastError, ReadsTheContextsCode) {
  T_CONTEXT ctx{};
  ctx.lastError = 20006;
  EXPECT_EQ(T_GetLastError(&ctx), 20006);
  EXPECT_EQ(std::string(T_GetLastErrorMessage(&ctx)), kMemory);
  // A null context yields a null pointer, not the default text.
  EXPECT_EQ(T_GetLastErrorMessage(nullptr), nullptr);
}

}  // namespace
