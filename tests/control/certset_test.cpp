// The certificate-set operations end to end over the test PKI's key
// folders on a mapped drive C:, with the dialogs answered from a script:
// the choice and its notices, the password check and its three attempts,
// which set an operation opens, and the serial text of the policy choice.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "control/select/expiry_notice.h"
#include "control/select/selection.h"
#include "control_fixture.h"
#include "env/alloc.h"
#include "foundation/text/cert_time.h"
#include "foundation/x509/cert_text.h"
#include "pki_drive.h"
#include "plat/clock.h"
#include "scripted_dialogs.h"
#include "storage/config/config_common.h"
#include "support/test_paths.h"

namespace {

using tk_test::cp949;

const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const std::string kUser03 =
    "cn=TestUser03()0061234567890103,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const std::string kUser07 =
    "cn=TestUser07()0061234567890107,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const std::string kUser06 =
    "cn=TestUser06()0061234567890106,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const char kPassword01[] = "Npki#Test01";
const char kPassword03[] = "Npki#Test03";
const char kPassword07[] = "Npki#Test07";

using tk_test::disk_set;
using tk_test::ScriptedDialogs;

class Certset : public ::testing::Test {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_DRIVE_MAP();
    tk_test::install_yessign_sets(drive_, {kUser01, kUser03, kUser06, kUser07});
    ASSERT_EQ(AxMOVRAInit(), 0);
  }
  void TearDown() override { plat::set_clock_source(nullptr); }

  // The end of a user's signing certificate as the notices read it.
  time_t not_after(const std::string& user) {
    const std::string der = tk_test::read_bytes(tk_test::data_path("pki/certs/" + user + ".der"));
    CSSM_DATA cert{static_cast<uint32_t>(der.size()),
                   reinterpret_cast<uint8_t*>(const_cast<char*>(der.data()))};
    T_CERT_TEXT_INFO info{};
    EXPECT_EQ(T_GetCertTextInfo(AxToolkitContext(), &cert, &info), 0);
    return T_TimeTextToTime(AxToolkitContext(), info.validityEnd);
  }

  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
  ScriptedDialogs dialogs_;
  AxControl c_;
};

std::string take(char* text) {
  std::string s = text != nullptr ? text : "<null>";
  T_Free(nullptr, text);
  return s;
}

TEST_F(Certset, TheChoiceFillsTheRecordAndNoticesTheEndOfValidity) {
  static time_t now;
  now = not_after("user01-sign") - 10 * AX_SECONDS_PER_DAY;
  plat::set_clock_source([] { return static_cast<int64_t>(now); });
  struct Case {
    std::string dn;
    const char* password;
    std::string caption;  // empty: no notice
    std::string text;
  } cases[] = {
      {kUser01, kPassword01, "인증서 갱신", "귀하의 인증서 만료일이 10일 남았습니다."},
      {kUser07, kPassword07, "인증서 만료", "귀하의 인증서가 만료되었습니다."},
  };
  for (const Case& c : cases) {
    ui_.boxes.clear();
    dialogs_.choices.push_back({AX_END_OK, disk_set(c.dn, c.password)});
    T_MEDIA_INFO out{};
    ASSERT_EQ(AxSelectCertset(&c_, AX_PURPOSE_USE, 1, &out), 0) << c.dn;
    EXPECT_EQ(std::string(out.userFolder), c.dn);
    EXPECT_STREQ(out.password, c.password);
    EXPECT_EQ(c_.selItemKind, 3);
    EXPECT_EQ(c_.selStoreClass, 1);
    ASSERT_EQ(ui_.boxes.size(), 1u) << c.dn;
    EXPECT_EQ(ui_.boxes[0].caption, cp949(c.caption));
    EXPECT_EQ(ui_.boxes[0].text.rfind(cp949(c.text), 0), 0u) << ui_.boxes[0].text;
  }
  now -= 30 * AX_SECONDS_PER_DAY;
  ui_.boxes.clear();
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  T_MEDIA_INFO out{};
  ASSERT_EQ(AxSelectCertset(&c_, AX_PURPOSE_USE, 1, &out), 0);
  EXPECT_TRUE(ui_.boxes.empty()) << "forty days before the end there is no notice";
}

// With a password policy, choosing a signing set asks the password-age
// check about its signing key file; other choices do not.
struct AgeCall {
  std::string file;
  int valid = 0, alarm = 0;
};
std::vector<AgeCall> age_calls;

TEST_F(Certset, ThePasswordAgeIsCheckedOnTheChosenSigningKey) {
  AxSelectionServices s = AxDefaultSelectionServices();
  s.warnPasswordAge = [](T_CONTEXT*, const char* file, int valid, int alarm) {
    age_calls.push_back({file, valid, alarm});
    return 0;
  };
  AxSetSelectionServices(s);
  age_calls.clear();
  T_CONFIG_COMMON* config = T_GetConfigInfo(AxToolkitContext());
  config->SUBJECT_PWD_POLICYOP = 1;
  config->SUBJECT_PWD_VALIDDAYS = 90;
  config->SUBJECT_PWD_ALARMDAYS = 7;
  const struct {
    int usage;
    int policy;
    int validDays;
    bool asked;
  } cases[] = {{1, 1, 90, true}, {2, 1, 90, false}, {1, 0, 90, false}, {1, 1, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.usage) + "/" + std::to_string(c.policy) + "/" +
                 std::to_string(c.validDays));
    config->SUBJECT_PWD_POLICYOP = c.policy;
    config->SUBJECT_PWD_VALIDDAYS = c.validDays;
    age_calls.clear();
    dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
    T_MEDIA_INFO out{};
    EXPECT_EQ(AxSelectCertset(&c_, AX_PURPOSE_USE2, c.usage, &out), 0);
    ASSERT_EQ(age_calls.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(age_calls[0].file,
                "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01 + "\\signPri.key");
      EXPECT_EQ(age_calls[0].valid, 90);
      EXPECT_EQ(age_calls[0].alarm, 7);
    }
  }
  AxSetSelectionServices(AxDefaultSelectionServices());
}

TEST(TokenLogin, RefusedPinsShowTheirLibraryCode) {
  const struct {
    int login;
    bool policy;
    int shown;
  } cases[] = {{0xa0, false, 130007}, {0xa4, false, 130009}, {0xa2, false, 0}, {0xa0, true, 130007},
               {0xa2, true, 130008},  {0xa4, true, 130009},  {-1, true, 0},    {0x30, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.login) + (c.policy ? " policy" : ""));
    EXPECT_EQ(AxTokenLoginNotice(c.login, c.policy), c.shown);
  }
}

// A security token chosen without a working log-in ends the choice; the
// policy choice shows the dialog three more times first.
TEST_F(Certset, ATokenThatCannotLogInEndsTheChoice) {
  T_MEDIA_INFO token{};
  token.mediaKind = T_MEDIA_PKCS11;
  std::strcpy(token.userFolder, kUser01.c_str());
  std::strcpy(token.pin, "1234");
  for (int i = 0; i < 5; ++i) dialogs_.choices.push_back({AX_END_OK, token});
  T_MEDIA_INFO out{};
  EXPECT_EQ(AxSelectCertset(&c_, AX_PURPOSE_USE2, 1, &out), -1);
  EXPECT_EQ(c_.lastError, -1);
  EXPECT_EQ(dialogs_.selections, 1);
  EXPECT_EQ(AxSelectCertset_Policy(&c_, AX_PURPOSE_USE2, 1, &out, 0), -1);
  EXPECT_EQ(dialogs_.selections, 5);
  EXPECT_TRUE(ui_.boxes.empty()) << "no token answered: nothing to show";
}

TEST_F(Certset, CancelAndTheManagerButton) {
  T_MEDIA_INFO out{};
  EXPECT_EQ(AxSelectCertset(&c_, AX_PURPOSE_USE, 1, &out), AXERR_CERT_SELECT_CANCEL);
  EXPECT_EQ(c_.lastError, AXERR_CERT_SELECT_CANCEL);

  dialogs_.choices.push_back({AX_END_MANAGE, {}});
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  dialogs_.selections = 0;
  EXPECT_EQ(AxSelectCertset(&c_, AX_PURPOSE_USE, 1, &out), 0);
  EXPECT_EQ(dialogs_.selections, 2) << "the choice comes back after the manager";

  T_MEDIA_INFO missing = disk_set("cn=Nobody,o=yessign,c=KR", "x");
  dialogs_.choices.push_back({AX_END_OK, missing});
  EXPECT_NE(AxSelectCertset(&c_, AX_PURPOSE_USE, 1, &out), 0);
  EXPECT_NE(c_.lastError, 0) << "a set without its certificate fails with the storage code";
}

TEST_F(Certset, SelectCertGivesUpAfterThreeWrongPasswords) {
  for (int i = 0; i < 3; ++i) dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, "wrong")});
  EXPECT_EQ(AxSelectCert(&c_), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_PASSWORD_3_FAILURES);
  EXPECT_EQ(dialogs_.selections, 3);
  ASSERT_EQ(ui_.boxes.size(), 3u);
  for (const auto& box : ui_.boxes) EXPECT_EQ(box.caption, cp949("가입자 알림"));
  EXPECT_EQ(c_.current.userFolder[0], '\0') << "a failed attempt leaves no current set";
  EXPECT_EQ(std::string(AxGetErrorContent(&c_)),
            cp949("패스워드 입력 3회 오류.\n처음부터 다시해 주십시오."));
}

TEST_F(Certset, SelectCertSucceedsOnALaterAttempt) {
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, "wrong")});
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  EXPECT_EQ(take(AxSelectCert(&c_)), kUser01);
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_STREQ(c_.current.password, kPassword01);
  EXPECT_EQ(dialogs_.prompts, 0) << "the password typed in the choice is the one checked";

  EXPECT_EQ(AxSelectCert(&c_), nullptr);
  EXPECT_EQ(c_.lastError, AXERR_CERT_SELECT_CANCEL);
}

TEST_F(Certset, OpenReusesTheCurrentSetOnlyForItsOwnDn) {
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  EXPECT_EQ(std::string(c_.current.userFolder), kUser01);
  EXPECT_EQ(dialogs_.prompts, 0);

  // The same DN with no password: the held one opens the key, no prompt.
  EXPECT_EQ(AxOpenCertset(&c_, kUser01.c_str(), "", 1), 0);
  EXPECT_EQ(dialogs_.prompts, 0);

  // Another DN: that set is looked up and its own password asked for; the
  // current set's password is never tried on it.
  dialogs_.typed.push_back({AX_END_OK, kPassword03});
  EXPECT_EQ(AxOpenCertset(&c_, kUser03.c_str(), "", 1), 0);
  EXPECT_EQ(dialogs_.prompts, 1);
  EXPECT_EQ(dialogs_.lastMode, AX_PW_CERT);
  EXPECT_EQ(std::string(c_.current.userFolder), kUser03);
  EXPECT_EQ(c_.current.folderScheme, T_SCHEME_USER);

  // Cancelling the prompt of a looked-up set: -1 and no current set.
  EXPECT_EQ(AxOpenCertset(&c_, kUser01.c_str(), nullptr, 1), AXERR_USER_CANCEL);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  EXPECT_EQ(c_.current.userFolder[0], '\0');
  EXPECT_EQ(c_.current.password[0], '\0');
}

TEST_F(Certset, OpenChecksKeysInThePkcs12Manner) {
  EXPECT_EQ(AxOpenCertset(&c_, kUser06.c_str(), "Npki#Test06", 1), 0);
  EXPECT_EQ(c_.current.vidRandom.data, nullptr) << "the kept set owns no key material";
  EXPECT_NE(AxOpenCertset(&c_, kUser06.c_str(), "Npki#Test01", 1), 0);
}

TEST_F(Certset, OpenRefusesADnThatCouldLeaveTheStorageFolders) {
  ASSERT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  for (const char* dn :
       {"cn=..,o=yessign,c=KR", "cn=a\\b,o=yessign,c=KR", "cn=a/b,o=yessign,c=KR"}) {
    EXPECT_EQ(AxOpenCertset(&c_, dn, kPassword01, 1), AXERR_INVALID_INPUT) << dn;
    EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
    EXPECT_EQ(c_.current.password[0], '\0') << dn;
  }
  EXPECT_EQ(dialogs_.prompts, 0);
}

TEST_F(Certset, OpenWithAWrongPasswordShowsTheLibraryMessage) {
  EXPECT_NE(AxOpenCertset(&c_, kUser01.c_str(), "wrong", 1), 0);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, cp949("가입자 알림"));
  EXPECT_EQ(ui_.boxes[0].flags & 0xF0, ui::kIconExclamation);
  EXPECT_NE(c_.lastError, 0);

  // A DN no CA holds fails with the lookup's code, without a prompt.
  EXPECT_NE(AxOpenCertset(&c_, "cn=x,o=NoSuchCA,c=KR", "", 1), 0);
  EXPECT_EQ(dialogs_.prompts, 0);
}

TEST_F(Certset, OpenWithoutDnChoosesForOpening) {
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  EXPECT_EQ(AxOpenCertset(&c_, "", "", 1), 0);
  EXPECT_EQ(dialogs_.lastPurpose, AX_PURPOSE_OPEN);
  EXPECT_EQ(dialogs_.prompts, 0) << "the password came with the choice";
  EXPECT_EQ(AxOpenCertset(&c_, nullptr, nullptr, 1), AXERR_USER_CANCEL);
}

TEST_F(Certset, SerialOfThePolicyChoice) {
  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  EXPECT_STREQ(AxSelectCert_Serial(&c_, "", 0), "1D2C7E49868A8B2C");
  EXPECT_STREQ(c_.current.serial, "1D2C7E49868A8B2C");
  // The held set answers again without a dialog.
  EXPECT_STREQ(AxSelectCert_Serial(&c_, kUser01.c_str(), 0), "1D2C7E49868A8B2C");
  EXPECT_EQ(dialogs_.selections, 1);
  // A failed choice gives an empty text even after the earlier success.
  EXPECT_STREQ(AxSelectCert_Serial(&c_, "cn=other", 0), "");
  EXPECT_EQ(c_.lastError, AXERR_CERT_SELECT_CANCEL);

  dialogs_.choices.push_back({AX_END_OK, disk_set(kUser01, kPassword01)});
  EXPECT_EQ(take(AxSelectCert_Policy(&c_, 0)), kUser01);
}

TEST(CertsetObject, ReleasingTheControlWipesTheCurrentSet) {
  alignas(AxControl) unsigned char storage[sizeof(AxControl)];
  auto* c = new (storage) AxControl;
  std::strcpy(c->current.password, "Held#Secret1");
  std::strcpy(c->current.pin, "4321");
  c->~AxControl();
  const std::string bytes(reinterpret_cast<const char*>(storage), sizeof storage);
  EXPECT_EQ(bytes.find("Held#Secret1"), std::string::npos);
  EXPECT_EQ(bytes.find("4321"), std::string::npos);
}

}  // namespace
