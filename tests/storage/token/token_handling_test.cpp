// The process-wide token binding against SoftHSM2: opening through a
// driver, token information, login and PIN change, closing.
#include <gtest/gtest.h>

#include <string>

#include "softhsm_token.h"
#include "storage/config/cm_context.h"
#include "storage/token/token_handling.h"
#include "support/toolkit_context.h"

namespace {

using softhsm::kModule;
using softhsm::kPin;

class Token : public softhsm::TokenTest {
 protected:
  int open(const char* moduleFile) {
    T_PKCS11_DRIVER second{nullptr, nullptr, nullptr, nullptr};
    T_PKCS11_DRIVER driver{nullptr, nullptr, const_cast<char*>(moduleFile), &second};
    opened_ = -1;
    const int rc = T_OpenPkcs11Token(ctx_.get(), &opened_, &driver);
    // The caller's list stays linked as it was.
    EXPECT_EQ(driver.next, &second);
    return rc;
  }

  int opened_ = -1;
};

TEST_F(Token, OpensReadsInfoAndCloses) {
  ASSERT_EQ(open(kModule), 0);
  EXPECT_EQ(opened_, 1);
  EXPECT_STREQ(TI_TokenModuleFile(), kModule);
  ASSERT_EQ(T_GetPkcs11TokenInfo(ctx_.get()), 0);
  EXPECT_EQ(std::string(T_GetPkcs11TokenModel(), 16), "SoftHSM v2      ");
  const std::string serial(T_GetPkcs11TokenSerial(), 16);
  EXPECT_EQ(serial.find_first_not_of(' '), 0u) << serial;

  // Opening again releases the first binding and binds afresh.
  ASSERT_EQ(open(kModule), 0);
  EXPECT_EQ(T_LoginPkcs11Token(ctx_.get(), kPin), 0);
  T_ClosePkcs11Token(ctx_.get());
  EXPECT_EQ(TI_TokenState().functions, nullptr);
  EXPECT_EQ(TI_TokenState().module, nullptr);
  EXPECT_EQ(T_LoginPkcs11Token(ctx_.get(), kPin), -1);
  EXPECT_EQ(T_GetPkcs11TokenInfo(ctx_.get()), -1);
}

TEST_F(Token, RefusesWithoutContextsOrModule) {
  EXPECT_EQ(T_OpenPkcs11Token(nullptr, &opened_, nullptr), -1);
  ctx_->certMgrCtx = nullptr;
  T_PKCS11_DRIVER driver{nullptr, nullptr, const_cast<char*>(kModule), nullptr};
  EXPECT_EQ(T_OpenPkcs11Token(ctx_.get(), &opened_, &driver), -1);
  ctx_->certMgrCtx = &cm_;
  EXPECT_EQ(open("/nonexistent/module.so"), -1);
  EXPECT_EQ(opened_, 0);
  EXPECT_EQ(ctx_->lastError, -1);
}

TEST_F(Token, ChangesThePinAndLoginsFollowIt) {
  ASSERT_EQ(open(kModule), 0);
  struct Step {
    const char* oldPin;
    const char* newPin;
    int rc;
  };
  // The token checks the old PIN; a missing new PIN only logs in.
  for (const Step& s :
       {Step{"9999", "5678", int(CKR_PIN_INCORRECT)}, Step{kPin, nullptr, 0}, Step{kPin, "5678", 0},
        Step{kPin, "4321", int(CKR_PIN_INCORRECT)}, Step{"5678", kPin, 0}}) {
    EXPECT_EQ(T_ChangePkcs11Pin(ctx_.get(), s.oldPin, s.newPin), s.rc)
        << s.oldPin << " -> " << (s.newPin ? s.newPin : "(none)");
    EXPECT_EQ(ctx_->lastError, s.rc);
  }
  EXPECT_EQ(T_LoginPkcs11Token(ctx_.get(), kPin), 0);
}

}  // namespace
