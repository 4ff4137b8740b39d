// Wycheproof's AES and ARIA CBC-PKCS#5 cases through T_SymmetricDecrypt
// (valid ciphertexts open to their message, invalid ones are refused with
// 30033) and, for the valid ones, through T_SymmetricEncrypt.
#include <gtest/gtest.h>

#include <string>

#include "facade_calls.h"
#include "support/json.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

using tk_test::to_hex;

void run_file(const std::string& file, int code) {
  auto ctx = tk_test::open_context();
  const auto cases = tk_test::load_wycheproof(file);
  ASSERT_FALSE(cases.empty());
  int valid = 0, invalid = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(file + " tcId " + c.text("tcId") + ": " + c.text("comment"));
    const Cipher cipher{code, T_MODE_CBC, c.bytes("key"), c.bytes("iv")};
    const Outcome opened = decrypt(ctx.get(), cipher, c.bytes("ct"));
    if (c.text("result") == "valid") {
      ++valid;
      ASSERT_EQ(opened.rc, 0);
      EXPECT_EQ(to_hex(opened.bytes), to_hex(c.bytes("msg")));
      EXPECT_EQ(to_hex(encrypt(ctx.get(), cipher, c.bytes("msg")).bytes), to_hex(c.bytes("ct")));
    } else {
      ++invalid;
      EXPECT_EQ(opened.rc, 30033);
      EXPECT_TRUE(opened.emptyOut);
    }
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

TEST(Wycheproof, AesCbcPkcs5) { run_file("wycheproof/aes_cbc_pkcs5_test.json", T_CIPHER_AES); }

TEST(Wycheproof, AriaCbcPkcs5) { run_file("wycheproof/aria_cbc_pkcs5_test.json", T_CIPHER_ARIA); }

}  // namespace
}  // namespace facade_test
