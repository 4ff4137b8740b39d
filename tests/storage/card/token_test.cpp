// The USB-token library binding and the token as a medium, against the
// stand-in "TravoSKey.dll".
#include "storage/token/token_media.h"

#include <gtest/gtest.h>

#include <string>

#include "card_fixture.h"
#include "env/alloc.h"
#include "storage/media/media_items.h"

namespace {

using tk_test::Bytes;
using tk_test::pattern;
using tk_test::view;

class Token : public tk_test::DeviceFixture {
 protected:
  void SetUp() override {
    mi_.mediaKind = 4;
    // The copy writes no terminator; stopping one short leaves the last byte of the array
    // untouched.
    std::string("1234").copy(mi_.pin, sizeof mi_.pin - 1);
  }
};

// No test library is loaded here. The binding's own calls give -1, while the media layer turns the
// same failure into 40010 for a read and 40013 for a write or delete.
TEST_F(Token, WithoutTheLibraryEveryCallFails) {
  EXPECT_EQ(TI_LoadTokenLibrary(tk_.cm(), nullptr), -1);  // no product folder here
  EXPECT_EQ(TI_UnloadTokenLibrary(), -1);
  uint8_t buffer[8];
  CSSM_DATA out{sizeof buffer, buffer};
  EXPECT_EQ(TI_TokenGetFile(tk_.cm(), "SignCert", "1234", &out), -1);
  EXPECT_EQ(TI_TokenPutFile(tk_.cm(), "SignCert", "1234", &out), -1);
  EXPECT_EQ(T_CheckUsbToken(tk_.get()), -1);
  EXPECT_EQ(T_ChangeUsbTokenPin(tk_.get(), "1234", "5678"), -1);
  Bytes back;
  EXPECT_EQ(read(3, &back), 40010);
  EXPECT_EQ(write(3, pattern(10, 1)), 40013);
  EXPECT_EQ(T_DeleteMediaItem(tk_.get(), &mi_, 3, 1), 40013);
}

TEST_F(Token, ItemsAreTheFourObjects) {
  load_token();
  const char* objects[] = {"SignPriv", "EncPriv", "SignCert", "EncCert"};
  for (int item = 1; item <= 4; ++item) {
    // Item n maps to objects[n - 1], and private keys and certificates get different sizes.
    const Bytes data = pattern(item <= 2 ? 1000 : 2000, static_cast<uint8_t>(item));
    ASSERT_EQ(write(item, data), 0) << item;
    EXPECT_EQ(stored(objects[item - 1]), data);
    Bytes back;
    ASSERT_EQ(read(item, &back), 0) << item;
    EXPECT_EQ(back, data);
  }
  Bytes back;
  // Items outside 1 to 4 are refused with 40003, whichever operation is asked for.
  EXPECT_EQ(read(5, &back), 40003);
  EXPECT_EQ(write(6, pattern(4, 0)), 40003);
  EXPECT_EQ(T_DeleteMediaItem(tk_.get(), &mi_, 5, 1), 40003);

  // Deleting overwrites the object with nothing; an empty object is not an item.
  token_.clear_calls();
  ASSERT_EQ(T_DeleteMediaItem(tk_.get(), &mi_, 3, 1), 0);
  EXPECT_EQ(token_.calls(), "Key_PutFile SignCert 0;");
  EXPECT_EQ(read(3, &back), 40010);
}

TEST_F(Token, AnswersOfTheLibrary) {
  load_token();
  keep("EncCert", pattern(300, 1));
  Bytes back;
  token_.force("Key_GetFile", 5);  // any answer but -1 is success
  EXPECT_EQ(read(4, &back), 0);
  token_.force("Key_GetFile", -1);
  EXPECT_EQ(read(4, &back), 40010);
  token_.force("Key_PutFile", -2);
  EXPECT_EQ(write(4, pattern(10, 1)), 40013);
  token_.force("Key_PutFile", 3);
  EXPECT_EQ(write(4, pattern(10, 1)), 0);
}

TEST_F(Token, ReadsAreHeldToTheBuffer) {
  load_token();
  keep("SignCert", pattern(300, 1));
  uint8_t buffer[2048];
  CSSM_DATA out{sizeof buffer, buffer};
  token_.claim_length(2049);  // longer than the buffer
  EXPECT_EQ(TI_TokenGetFile(tk_.cm(), "SignCert", "1234", &out), -1);
  EXPECT_EQ(out.Length, 0u);
  // Length is the capacity going in and the size coming out, so it is set again before each call.
  out.Length = sizeof buffer;
  ASSERT_EQ(TI_TokenGetFile(tk_.cm(), "SignCert", "1234", &out), 0);
  EXPECT_EQ(Bytes(buffer, buffer + out.Length), pattern(300, 1));
  out.Length = sizeof buffer;
  EXPECT_EQ(TI_TokenGetFile(tk_.cm(), "SignCert", "0000", &out), -1);
}

TEST_F(Token, PresenceAndPinChange) {
  load_token();
  EXPECT_EQ(T_CheckUsbToken(tk_.get()), 0);
  token_.set_present(false);
  EXPECT_EQ(T_CheckUsbToken(tk_.get()), -1);
  EXPECT_EQ(T_ChangeUsbTokenPin(tk_.get(), "1234", "5678"), 0);
  EXPECT_EQ(token_.pin(), "5678");
  EXPECT_EQ(T_ChangeUsbTokenPin(tk_.get(), "1234", "5678"), -1);
  // Unlike the item calls, a PIN change hands the library's answer through unchanged.
  token_.force("Key_ChangePassword", 9);
  EXPECT_EQ(T_ChangeUsbTokenPin(tk_.get(), "x", "y"), 9);
}

}  // namespace
