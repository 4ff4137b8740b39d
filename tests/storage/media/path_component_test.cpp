#include "storage/media/path_component.h"

#include <gtest/gtest.h>

#include <string>

#include "support/toolkit_context.h"

namespace {

TEST(PathComponent, OrdinaryNamesPass) {
  for (const char* name :
       {"cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR",
        "cn=\xc8\xab\xb1\xe6\xb5\xbf()0061234567890102,o=yessign,c=KR",  // a Korean CN in CP949
        "cn=CA131100001,ou=GPKI,o=Government of Korea,c=KR", "signCert.der", "CaPubs",
        "001TestPerson001_sig.key", "a.b.c", ".hidden", "CONSOLE.der", "COM10", "LPT0", "NULL",
        "x=1+y=2;#$%&'@^`{}~!"}) {
    EXPECT_TRUE(tk::media::is_safe_path_component(name)) << name;
  }
}

TEST(PathComponent, EscapesAndDevicesAreRefused) {
  for (const char* name :
       {"",     "cn=a/../../x", "..",      ".",           "a..b",  "..\\x",     "a\\b",
        "a/b",  "C:",           "c:x",     "a*",          "a?1",   "a\"b",      "a<b",
        "a>b",  "a|b",          "a\tb",    "a\nb",        "a\x7f", "trailing.", "trailing ",
        "CON",  "con",          "Con.der", "CON .txt",    "PRN",   "aux",       "NUL.key",
        "COM1", "com9.cer",     "LPT1",    "lpt9.der.bak"}) {
    EXPECT_FALSE(tk::media::is_safe_path_component(name)) << name;
  }
}

TEST(PathComponent, CheckAndJoin) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  EXPECT_EQ(T_CheckPathComponent(ctx.get(), "signCert.der"), 0);
  EXPECT_EQ(T_CheckPathComponent(ctx.get(), "../x"), 40001);
  EXPECT_EQ(ctx->lastError, 40001);
  EXPECT_EQ(T_CheckPathComponent(ctx.get(), nullptr), 40001);

  char out[32];
  ASSERT_EQ(T_JoinPathComponent(ctx.get(), "C:\\CRL", "a.crl", out, sizeof out), 0);
  EXPECT_STREQ(out, "C:\\CRL\\a.crl");
  ASSERT_EQ(T_JoinPathComponent(ctx.get(), "C:\\CRL\\", "a.crl", out, sizeof out), 0);
  EXPECT_STREQ(out, "C:\\CRL\\a.crl");
  EXPECT_EQ(T_JoinPathComponent(ctx.get(), "C:\\CRL", "..\\a.crl", out, sizeof out), 40001);
  EXPECT_EQ(T_JoinPathComponent(ctx.get(), "", "a.crl", out, sizeof out), 40001);
  // 12 + 1 + 19 characters need 33 bytes.
  EXPECT_EQ(T_JoinPathComponent(ctx.get(), "C:\\123456789", "1234567890123456789", out, sizeof out),
            40001);
  ASSERT_EQ(T_JoinPathComponent(ctx.get(), "C:\\123456789", "123456789012345678", out, sizeof out),
            0);
  EXPECT_EQ(std::string(out).size(), 31u);
}

}  // namespace
