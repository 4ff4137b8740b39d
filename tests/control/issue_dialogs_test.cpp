// What the issue-code, new-password and revocation-reason dialogs show and
// decide, apart from their windows.
#include <gtest/gtest.h>

#include <string>

#include "control/issue/issue_dialogs.h"
#include "control/issue/issue_ids.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control_fixture.h"
#include "storage/config/ca_list.h"
#include "ui/scripted_ui.h"

namespace {

using tk_test::cp949;

// The reference number field keeps 19 characters: of the 23 digits typed here the last four are
// dropped without an error.
TEST(IssueDialogs, IssueCodesAreCutToTheirFieldsAndTheTitleFollowsTheMode) {
  EXPECT_EQ(AxIssueCodeTitle(AX_ISSUE_MODE_ISSUE), cp949("인증서 발급"));
  EXPECT_EQ(AxIssueCodeTitle(AX_ISSUE_MODE_RECOVERY), cp949("인증서 재발급"));
  AxIssueCodeRun run;
  AxIssueCodeConfirm(run, "12345678901234567890123", "AUTH");
  EXPECT_STREQ(run.referenceNumber, "1234567890123456789");
  EXPECT_STREQ(run.authCode, "AUTH");
  // Confirming again on the same run overwrites both fields. A null reference is taken as an empty
  // one, so no digits of the first entry remain.
  AxIssueCodeConfirm(run, nullptr, "");
  EXPECT_STREQ(run.referenceNumber, "");
  EXPECT_STREQ(run.authCode, "");
}

TEST(IssueDialogs, NewPasswordStartShowsTheRuleAndThePinOfTheMedium) {
  // The first row has level 2 with the switch off and still shows the length alone, so the level
  // counts only when the switch is on. Level 1 then adds the digit and letter rule, level 2 the
  // ban on repeats. The minimum length goes into the sentence as a number, as 10 in the second
  // row.
  struct Case {
    int mediaKind, ruleSwitch, ruleLevel, minLength;
    const char* rule;
    const char* pinLabel;  // null: the resource's own
    bool pinShown;
    int digits;
  } cases[] = {
      {T_MEDIA_FILE, 0, 2, 8, "인증서 비밀번호를 입력하십시오.\n(8자리 이상)", nullptr, false, 0},
      {T_MEDIA_FILE, 1, 0, 10, "인증서 비밀번호를 입력하십시오.\n(10자리 이상)", nullptr, false, 0},
      {T_MEDIA_SMARTCARD, 1, 1, 8,
       "인증서 비밀번호를 입력하십시오.\n(8자리 이상, 1자리 이상 숫자/문자 포함)", nullptr, true, 1},
      {T_MEDIA_USBTOKEN, 1, 2, 9,
       "인증서 비밀번호를 입력하십시오.\n(9자리 이상, 1자리 이상 숫자/문자 포함\n동일숫자/문자 2회 "
       "이상 반복 허용 안함)",
       "USB KEY PIN", true, 1},
      {T_MEDIA_PKCS11, 0, 0, 8, "인증서 비밀번호를 입력하십시오.\n(8자리 이상)", "CRYPTOKI PIN", true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    AxNewPasswordRun run;
    run.mediaKind = c.mediaKind;
    run.ruleSwitch = c.ruleSwitch;
    run.ruleLevel = c.ruleLevel;
    run.minLength = c.minLength;
    const AxNewPasswordLayout layout = AxNewPasswordStart(run);
    EXPECT_EQ(layout.rule, cp949(c.rule));
    // A null label leaves the resource's text in place, which is not the same as an empty label,
    // so null is compared before the strings are.
    EXPECT_EQ(layout.pinLabel == nullptr, c.pinLabel == nullptr);
    if (c.pinLabel != nullptr && layout.pinLabel != nullptr) {
      EXPECT_STREQ(layout.pinLabel, c.pinLabel);
    }
    EXPECT_EQ(layout.pinShown, c.pinShown);
    // Start writes the digit count back into the run: 1 for levels 1 and 2 with the switch on,
    // otherwise 0.
    EXPECT_EQ(run.requiredDigits, c.digits);
  }
}

// The rows pin the order of the checks. "short1" and "short2" differ as well, yet the length is
// what gets reported; a mismatch is the one fault here that also asks for the fields to be
// cleared. The PIN rows use a good password, so the PIN alone decides them.
TEST(IssueDialogs, NewPasswordOkRefusesWithTheFirstFaultAndKeepsAnAcceptedEntry) {
  struct Case {
    int mediaKind;
    const char* pin;
    const char* password;
    const char* repeated;
    const char* warning;  // empty: accepted
    bool clear;
  } cases[] = {
      {T_MEDIA_FILE, "", "", "", "인증서의 비밀번호를 입력 하십시오.", false},
      {T_MEDIA_FILE, "", "short1", "short2", "8자 이상 암호를 입력 하십시오.", false},
      {T_MEDIA_FILE, "", "longenough1", "short", "새 암호가 확인되지 않습니다.\n암호를 다시 정확히 입력하십시오.", true},
      {T_MEDIA_FILE, "", "nodigitshere", "nodigitshere",
       "암호에 1자 이상의 숫자를 포함해야 합니다. 다시 입력하십시오.", false},
      {T_MEDIA_SMARTCARD, "123", "Card#2026", "Card#2026", "암호를 4자 이상 입력 하십시오.", false},
      {T_MEDIA_SMARTCARD, "1234", "Card#2026", "Card#2026", "", false},
      {T_MEDIA_FILE, "", "Disk#2026", "Disk#2026", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    // A fresh script for each row, so the box counts below start from zero.
    ui::ScriptedUi ui;
    AxNewPasswordRun run;
    run.mediaKind = c.mediaKind;
    run.ruleSwitch = 1;
    run.ruleLevel = 1;
    // Start comes before Confirm, as it derives the digit count from the switch and the level. The
    // minimum of 8 in the second warning is not set here; it is the run's own default.
    AxNewPasswordStart(run);
    const AxNewPasswordVerdict verdict = AxNewPasswordConfirm(run, c.pin, c.password, c.repeated);
    const bool accepted = c.warning[0] == '\0';
    EXPECT_EQ(verdict.accepted, accepted);
    EXPECT_EQ(verdict.clearPassword, c.clear);
    if (accepted) {
      EXPECT_TRUE(ui.boxes.empty());
      EXPECT_STREQ(run.password, c.password);
      EXPECT_STREQ(run.pin, c.pin);
      continue;
    }
    // A refused entry must not stay behind in the run, where a caller could take it for the new
    // password.
    EXPECT_STREQ(run.password, "");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, cp949(c.warning));
    EXPECT_EQ(ui.boxes[0].caption, cp949("인증서 관리"));
  }
}

// The password keeps the control's one maximum, not a shorter field.
TEST(IssueDialogs, ALongPasswordIsKeptWhole) {
  ui::ScriptedUi ui;
  AxNewPasswordRun run;
  const std::string longer(AX_PASSWORD_MAX + 10, 'a');
  // Start has not run and no rule is switched on, so a password of nothing but "a" passes. Of the
  // AX_PASSWORD_MAX + 10 characters the last ten are cut.
  ASSERT_TRUE(AxNewPasswordConfirm(run, "", longer.c_str(), longer.c_str()).accepted);
  EXPECT_EQ(std::string(run.password), longer.substr(0, AX_PASSWORD_MAX));
}

// Without a toolkit the update reports -2; the revocation reports it too
// but answers -1; the issue answers -1 without a word.
TEST(IssueOperations, WithoutAToolkitNothingRuns) {
  // The toolkit belongs to the whole process. If an earlier test started it, the operations would
  // go past the check under test.
  if (AxToolkitContext() != nullptr) GTEST_SKIP() << "the toolkit of another test runs";
  ui::ScriptedUi ui;
  AxControl c;
  EXPECT_EQ(AxUpdateCert(&c, 1), -2);
  EXPECT_EQ(c.lastError, -2);
  EXPECT_EQ(AxRevokeCert(&c, 1), -1);
  EXPECT_EQ(c.lastError, -2);
  // One box from the update and one from the revocation. The issue below must leave the count at
  // two while it still sets lastError to -1.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, cp949("라이브러리를 초기화 할 수 없습니다. 환경설정 파일 오류이거나 "
                                    "프로그램 설치 오류일 수 있습니다."));
  EXPECT_EQ(ui.boxes[1].caption, cp949("경 고"));
  EXPECT_EQ(AxIssueCert(&c, "ref", "auth", 0, 1), -1);
  EXPECT_EQ(c.lastError, -1);
  EXPECT_EQ(ui.boxes.size(), 2u);
}

TEST(IssueDialogs, RevocationReasonsByButton) {
  EXPECT_STREQ(AxRevokeReasonOf(IDC_REASON_KEY_COMPROMISE), "keyCompromise");
  EXPECT_STREQ(AxRevokeReasonOf(IDC_REASON_AFFILIATION), "affiliationChanged");
  EXPECT_STREQ(AxRevokeReasonOf(IDC_REASON_CESSATION), "cessationOfOperation");
  // An id that is no reason button gives an empty string, not null: EXPECT_STREQ would tell the
  // two apart.
  EXPECT_STREQ(AxRevokeReasonOf(0), "");
}

}  // namespace
