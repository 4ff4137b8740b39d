// NEAT (code 15) through the stand-in GPKI library: the round trip, what the
// facade hands the library, how its failures are reported, and that every
// byte string and session it opens is closed again.
#include <gtest/gtest.h>

#include <string>

#include "env/messages.h"
#include "facade_calls.h"
#include "plat/dynlib.h"
#include "support/seeded_random.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

using tk_test::to_hex;

class Neat : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = tk_test::open_context(tk_test::native_path(GPKI_STUB_FULL_DIR));
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->env->gpki.module, nullptr);
  }

  // The stub's own counters: byte strings not deleted, sessions not finished.
  int stub_count(const char* name) {
    auto fn = reinterpret_cast<int (*)()>(plat::library_symbol(ctx_->env->gpki.module, name));
    return fn != nullptr ? fn() : -1000;
  }
  void expect_all_closed() {
    EXPECT_EQ(stub_count("GPKI_STUB_LiveStrings"), 0);
    EXPECT_EQ(stub_count("GPKI_STUB_OpenSessions"), 0);
  }

  tk_test::ContextPtr ctx_;
  Cipher neat_{T_CIPHER_NEAT, T_MODE_CBC, tk_test::from_hex("000102030405060708090a0b0c0d0e0f"),
               tk_test::from_hex("f0e0d0c0b0a090807060504030201000")};
};

TEST_F(Neat, EveryLengthComesBack) {
  tk_test::SeededRandom random(15);
  for (std::size_t n = 0; n <= 33; ++n) {
    SCOPED_TRACE(n);
    const Bytes plain = random.bytes(n);
    const Outcome sealed = encrypt(ctx_.get(), neat_, plain);
    ASSERT_EQ(sealed.rc, 0);
    EXPECT_EQ(ctx_->lastError, 0);
    EXPECT_EQ(sealed.bytes.size(), n + 16 - n % 16) << "the library pads";
    const Outcome opened = decrypt(ctx_.get(), neat_, sealed.bytes);
    ASSERT_EQ(opened.rc, 0);
    EXPECT_EQ(to_hex(opened.bytes), to_hex(plain));
  }
  expect_all_closed();
  auto folder = reinterpret_cast<const char* (*)()>(
      plat::library_symbol(ctx_->env->gpki.module, "GPKI_STUB_LastFolder"));
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(std::string(folder()), std::string(ctx_->toolkitFolder));
}

// The stub's toy cipher: the first block is plaintext ^ key ^ IV, which
// shows that key and IV reach the library as given (algorithm 64, or the
// stub refuses).
TEST_F(Neat, KeyAndIvReachTheLibrary) {
  const Bytes plain(16, 0);
  const Outcome sealed = encrypt(ctx_.get(), neat_, plain);
  ASSERT_EQ(sealed.rc, 0);
  EXPECT_EQ(to_hex(prefix(sealed.bytes, 16)), "f0e1d2c3b4a5968778695a4b3c2d1e0f");
}

TEST_F(Neat, UnpaddedFunctionsCutTheLibrarysPadding) {
  const Bytes plain(32, 0x5a);
  const Outcome sealed = call(T_BlockEncryptNoPad, ctx_.get(), neat_, plain);
  ASSERT_EQ(sealed.rc, 0);
  EXPECT_EQ(to_hex(sealed.bytes), to_hex(prefix(encrypt(ctx_.get(), neat_, plain).bytes, 32)));
  // Without its padding block the library's decryption finds none.
  EXPECT_EQ(call(T_BlockDecryptNoPad, ctx_.get(), neat_, sealed.bytes).rc, 30032);
  Bytes padded = plain;
  padded.insert(padded.end(), 16, 16);
  const Outcome whole = call(T_BlockEncryptNoPad, ctx_.get(), neat_, padded);
  const Outcome opened = call(T_BlockDecryptNoPad, ctx_.get(), neat_, whole.bytes);
  ASSERT_EQ(opened.rc, 0);
  EXPECT_EQ(to_hex(opened.bytes), to_hex(plain));
  expect_all_closed();
}

TEST_F(Neat, LibraryFailuresCarryItsText) {
  Cipher refused = neat_;
  refused.key[0] = 0xEE;  // the stub refuses it with a text
  Outcome o = encrypt(ctx_.get(), refused, Bytes(5, 1));
  EXPECT_EQ(o.rc, 100000);
  EXPECT_EQ(ctx_->lastError, 100000);
  EXPECT_TRUE(o.emptyOut);
  EXPECT_STREQ(ctx_->detailText2, "stub: key refused");
  EXPECT_STREQ(T_GetErrorMessage(ctx_.get(), 100000), "stub: key refused");

  refused.key[0] = 0xEF;  // refused without a text
  o = decrypt(ctx_.get(), refused, Bytes(16, 1));
  EXPECT_EQ(o.rc, 100000);
  EXPECT_STREQ(ctx_->detailText2, "GPKI ErrCode = 4321\n");

  o = decrypt(ctx_.get(), neat_, Bytes(15, 1));
  EXPECT_EQ(o.rc, 100000);
  EXPECT_STREQ(ctx_->detailText2, "stub: bad length");
  expect_all_closed();
}

}  // namespace
}  // namespace facade_test
