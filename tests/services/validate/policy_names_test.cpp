// The policy and CA name tables, and the government-PKI check through the
// stand-in GPKI library.
#include <gtest/gtest.h>

#include <cstring>

#include "env/gpki_api.h"
#include "plat/dynlib.h"
#include "services/validate/policy_names.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace validate_test {
namespace {

struct NameCase {
  const char* in;
  const char* out;  // UTF-8 in the table, code page 949 from the toolkit
};


// The few Korean texts of the cases, in code page 949.
std::string cp949(const char* utf8) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"금융개인", "\xb1\xdd\xc0\xb6\xb0\xb3\xc0\xce"},
      {"일반인증서", "\xc0\xcf\xb9\xdd\xc0\xce\xc1\xf5\xbc\xad"},
      {"증권전산", "\xc1\xf5\xb1\xc7\xc0\xfc\xbb\xea"},
      {"금융결제원", "\xb1\xdd\xc0\xb6\xb0\xe1\xc1\xa6\xbf\xf8"},
      {"교육부", "\xb1\xb3\xc0\xb0\xba\xce"},
      {"행정안전부", "\xc7\xe0\xc1\xa4\xbe\xc8\xc0\xfc\xba\xce"},
      {"1등급(개인)", "1\xb5\xee\xb1\xde(\xb0\xb3\xc0\xce)"},
      {"비지니스 인증 서비스 타입 1 업무 폴리시 및 운용 규정",
       "\xba\xf1\xc1\xf6\xb4\xcf\xbd\xba \xc0\xce\xc1\xf5 \xbc\xad\xba\xf1\xbd\xba \xc5\xb8\xc0\xd4 1 "
       "\xbe\xf7\xb9\xab \xc6\xfa\xb8\xae\xbd\xc3 \xb9\xd7 \xbf\xee\xbf\xeb \xb1\xd4\xc1\xa4"},
  };
  // Compares the whole text, so a new Korean text in a case needs its own row in the list above.
  for (const auto& [u, c] : kTexts)
    if (std::strcmp(u, utf8) == 0) return c;
  // A text without a row comes back unchanged. That suits plain ASCII such as "Other CA", whose
  // bytes are the same in UTF-8 and code page 949.
  return utf8;
}

TEST(PolicyNames, TypeAndIssuerTextsOfPolicies) {
  // The cases cover listed policies, an unlisted OID beneath a known arc and a wholly unknown one.
  // The last two both get the general text, with return code 0.
  const NameCase types[] = {
      {"1.2.410.200005.1.1.1", "금융개인"},
      {"1.2.410.200004.5.3.1.9", "1등급(개인)"},
      {"1.2.410.200004.5.3.1.4", "일반인증서"},  // the table has no row for .4
      {"1.2.392.200132.1.1", "비지니스 인증 서비스 타입 1 업무 폴리시 및 운용 규정"},
      {"9.9.9", "일반인증서"},
  };
  char text[T_POLICY_NAME_SIZE];
  for (const NameCase& c : types) {
    ASSERT_EQ(T_GetPolicyTypeName(nullptr, c.in, text), 0) << c.in;
    // cp949 returns a std::string, so this compares the characters and not two addresses.
    EXPECT_EQ(text, cp949(c.out)) << c.in;
  }
  ASSERT_EQ(T_GetPolicyIssuerName("1.2.410.200004.5.1.1.7", text), 0);
  EXPECT_EQ(text, cp949("증권전산"));
  // A marker text: unlike the type lookup, the issuer lookup has no default. For an unknown OID it
  // returns 0 and leaves the buffer alone, so a caller has to fill it beforehand.
  std::strcpy(text, "unchanged");
  ASSERT_EQ(T_GetPolicyIssuerName("9.9.9", text), 0);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(T_GetPolicyTypeName(nullptr, nullptr, text), -1);
  EXPECT_EQ(T_GetPolicyIssuerName(nullptr, text), -1);
}

TEST(PolicyNames, CaNamesBothWays) {
  char text[T_POLICY_NAME_SIZE];
  // The first two inputs differ in case from the names that the reverse lookup gives below,
  // "yessign" and "Government of Korea", so the match ignores case. A name without an entry is
  // passed through.
  const NameCase display[] = {
      {"YESSIGN", "금융결제원"}, {"government of korea", "교육부"}, {"Other CA", "Other CA"}};
  for (const NameCase& c : display) {
    ASSERT_EQ(T_GetCaDisplayName(nullptr, c.in, text), 0);
    EXPECT_EQ(text, cp949(c.out)) << c.in;
  }
  // The two directions are not inverses: this ministry gives "Government of Korea", while that
  // organization is displayed above as a different ministry.
  ASSERT_EQ(T_GetCaOrgName(nullptr, cp949("행정안전부").c_str(), text), 0);
  EXPECT_STREQ(text, "Government of Korea");
  ASSERT_EQ(T_GetCaOrgName(nullptr, cp949("금융결제원").c_str(), text), 0);
  EXPECT_STREQ(text, "yessign");
  ASSERT_EQ(T_GetCaOrgName(nullptr, "Nobody", text), 0);
  EXPECT_STREQ(text, "Nobody");
  // A caller's text longer than the buffer is cut, not overrun.
  const std::string longName(600, 'x');
  ASSERT_EQ(T_GetCaDisplayName(nullptr, longName.c_str(), text), 0);
  // The 600 characters are cut to the buffer size less one, which leaves room for the terminating
  // zero.
  EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(T_POLICY_NAME_SIZE - 1));
  EXPECT_EQ(T_GetCaDisplayName(nullptr, nullptr, text), -1);
  EXPECT_EQ(T_GetCaOrgName(nullptr, "x", nullptr), -1);
}

// Runs the check against the stub library and, after each test, asks the stub whether every string
// and session it gave out was released.
class GpkiVerify : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(ctx_->env->gpki.module, nullptr); }
  void TearDown() override {
    // googletest runs TearDown even after a fatal failure in SetUp, so the missing module has to
    // be caught here before symbols are looked up in it.
    if (ctx_->env->gpki.module == nullptr) return;
    for (const char* name : {"GPKI_STUB_LiveStrings", "GPKI_STUB_OpenSessions"}) {
      auto fn = reinterpret_cast<int (*)()>(plat::library_symbol(ctx_->env->gpki.module, name));
      ASSERT_NE(fn, nullptr);
      // Both counters must be back at zero, which covers the refused certificates as well as the
      // accepted one.
      EXPECT_EQ(fn(), 0) << name;
    }
  }
  tk_test::ContextPtr ctx_ = tk_test::open_context(tk_test::native_path(GPKI_STUB_FULL_DIR));
};

TEST_F(GpkiVerify, TheLibrarysVerdictAndErrorTextComeBack) {
  // The stub's answer depends on the certificate: the first is accepted, the second refused with
  // an error text, the third refused without one.
  const uint8_t good[] = {0x30, 0x03, 0x02, 0x01, 0x01};
  const uint8_t refused[] = {0xEE, 0x01};
  const uint8_t silent[] = {0xEF, 0x01};
  // CSSM_DATA holds a pointer to non-const bytes, hence the cast on the constant arrays.
  CSSM_DATA ca{sizeof good, const_cast<uint8_t*>(good)};
  CSSM_DATA cert{sizeof good, const_cast<uint8_t*>(good)};
  char error[T_GPKI_ERROR_TEXT_SIZE] = "";
  EXPECT_EQ(T_VerifyCertByGpki(ctx_.get(), &cert, &ca, error), 0);
  // The stub remembers the configuration path it was last given, which shows that the toolkit
  // points the library at its own folder.
  auto conf = reinterpret_cast<const char* (*)()>(
      plat::library_symbol(ctx_->env->gpki.module, "GPKI_STUB_LastConfPath"));
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(std::string(conf()), std::string(ctx_->toolkitFolder) + "\\gpkiapi.conf");

  cert = CSSM_DATA{sizeof refused, const_cast<uint8_t*>(refused)};
  EXPECT_EQ(T_VerifyCertByGpki(ctx_.get(), &cert, &ca, error), 100000);
  EXPECT_STREQ(error, "stub: certificate refused");
  cert = CSSM_DATA{sizeof silent, const_cast<uint8_t*>(silent)};
  EXPECT_EQ(T_VerifyCertByGpki(ctx_.get(), &cert, &ca, error), 100000);
  // The library gave no text, so the message is made from the code. The code itself is the same as
  // for the refusal with a text.
  EXPECT_STREQ(error, "GPKI ErrCode = 100000\n");

  CSSM_DATA empty{0, nullptr};
  // Empty input has its own code, whichever of the two certificates is empty.
  EXPECT_EQ(T_VerifyCertByGpki(ctx_.get(), &empty, &ca, error), 60001);
  EXPECT_EQ(T_VerifyCertByGpki(ctx_.get(), &cert, &empty, error), 60001);
}

TEST(GpkiVerifyUnbound, WithoutTheLibraryNothingIsVerified) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  // Unloading after the context is open gives the unbound state even if opening it had found a
  // library.
  TI_UnloadGpkiApi(ctx->env);
  const uint8_t der[] = {0x30, 0x00};
  CSSM_DATA data{sizeof der, const_cast<uint8_t*>(der)};
  char error[T_GPKI_ERROR_TEXT_SIZE] = "";
  // The input is not empty, so the code stands for the absent library and not for the 60001 of
  // empty data.
  EXPECT_EQ(T_VerifyCertByGpki(ctx.get(), &data, &data, error), 50002);
}

}  // namespace
}  // namespace validate_test
