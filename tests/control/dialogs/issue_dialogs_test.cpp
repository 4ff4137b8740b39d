// The issue-code, storage-medium, new-password and revocation-reason
// dialogs in real windows under Wine, worked from a driver thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "control/dialogs/win32_dialogs.h"
#include "control/issue/issue_dialogs.h"
#include "control/issue/issue_ids.h"
#include "control/library_start.h"
#include "control/media/media_ids.h"
#include "control_fixture.h"
#include "dialog_driver.h"
#include "storage/config/ca_list.h"
#include "support/control_configuration.h"
#include "ui/scripted_ui.h"

namespace {

using namespace tk_test;

// Works the dialogs used when a certificate is issued or revoked: issue codes, storage medium, new
// password and revocation reason. Each test prepares a run record, run_driven shows the dialog on
// the test's thread and the callback operates it from a second one, and the end code and record
// are compared once both are finished. The suite setup installs the dialogs and a control
// configuration before the first one opens. Most tests run a second dialog that is cancelled or
// set up differently, to show what must not be returned or shown.
class IssueDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dialogs::install_win32_dialogs(GetModuleHandleA(nullptr));
    install_control_configuration(TK_CONFIG_DEFAULTS_DIR);
  }
  static void TearDownTestSuite() { AxInstallIssueDialogs(nullptr); }
  // Records the message boxes of one test. Nothing waits for a person to close them, so the
  // driver's clicks come back.
  ui::ScriptedUi ui_;
};

TEST_F(IssueDialogs, IssueCodesArePrefilledCutAndReturned) {
  AxIssueCodeRun run;
  // The mode decides the title: recovery gives the reissue wording, while the default mode of the
  // cancelled run below gives the plain issue wording.
  run.mode = AX_ISSUE_MODE_RECOVERY;
  // Called before the dialog opens, to put a reference number into the record. The edit must then
  // start with PAGE-REF, which the driver reads before overwriting it.
  AxIssueCodeConfirm(run, "PAGE-REF", "");
  std::string title, prefilled;
  LRESULT limit = 0;
  const int end = run_driven([&] { return AxCurrentIssueDialogs().issue_code(run); },
                             [&](HWND d) {
                               title = window_text(d);
                               prefilled = item_text(d, IDC_ISSUE_REFERENCE);
                               limit = edit_limit(d, IDC_ISSUE_AUTH_CODE);
                               save_picture(d, "issue_code_dialog.bmp");
                               // Replaces the prefilled text, so the record must end up with the
                               // typed value and not with the one it started from.
                               set_item_text(d, IDC_ISSUE_REFERENCE, "REF1234567");
                               set_item_text(d, IDC_ISSUE_AUTH_CODE, "AUTH7654321");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_EQ(title, cp949("인증서 재발급"));
  EXPECT_EQ(prefilled, "PAGE-REF");
  EXPECT_EQ(limit, 19);
  EXPECT_STREQ(run.referenceNumber, "REF1234567");
  EXPECT_STREQ(run.authCode, "AUTH7654321");

  AxIssueCodeRun cancelled;
  EXPECT_EQ(run_driven([&] { return AxCurrentIssueDialogs().issue_code(cancelled); },
                       [&](HWND d) {
                         title = window_text(d);
                         // Typed and then cancelled: the reference number in the record has to
                         // stay empty.
                         set_item_text(d, IDC_ISSUE_REFERENCE, "never");
                         click(d, IDCANCEL);
                       }),
            AX_END_CANCEL);
  EXPECT_EQ(title, cp949("인증서 발급"));
  EXPECT_STREQ(cancelled.referenceNumber, "");
}

TEST_F(IssueDialogs, MediumChoiceStartsOnTheHardDiskAndOpensTheChosenMedium) {
  // The toolkit context is taken just below, so the library has to be running first. When
  // AxStartOnce gives nothing, an explicit init has to succeed, or the test stops here.
  if (AxStartOnce() == nullptr) {
    ASSERT_EQ(AxMOVRAInit(), 0);
  }
  AxMediaChoice choice;
  choice.ctx = AxToolkitContext();
  // The driver later finds the removable choice enabled in a run with this flag set.
  choice.sourceOffSystemDrive = true;
  std::string prompt;
  bool hardDisk = false, removable = false;
  const int end = run_driven([&] { return AxCurrentIssueDialogs().media_select(choice); },
                             [&](HWND d) {
                               prompt = item_text(d, IDC_CHOICE_PROMPT);
                               hardDisk = IsDlgButtonChecked(d, IDC_CHOICE_HARDDISK) == BST_CHECKED;
                               removable = item_enabled(d, IDC_CHOICE_REMOVABLE);
                               save_picture(d, "media_select_dialog.bmp");
                               // No medium is clicked, so OK has to open the hard disk that was
                               // checked from the start.
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_EQ(prompt, cp949("인증서를 저장할 매체를 선택해주세요."));
  EXPECT_TRUE(hardDisk);
  EXPECT_TRUE(removable);
  // The choice must come back with an opened medium; without one the test ends before looking at
  // its kind.
  ASSERT_NE(choice.chosen, nullptr);
  EXPECT_EQ(choice.chosenSubKind, 14);

  AxMediaChoice cancelled;
  cancelled.ctx = AxToolkitContext();
  EXPECT_EQ(run_driven([&] { return AxCurrentIssueDialogs().media_select(cancelled); },
                       [&](HWND d) { click(d, IDCANCEL); }),
            AX_END_CANCEL);
}

// Covers the entry rules on a token and then the layout for a file medium. The two entries differ
// at first, and the dialog must refuse them once before it accepts.
TEST_F(IssueDialogs, NewPasswordStaysUntilTheEntriesAgree) {
  AxNewPasswordRun run;
  // A token brings up the PIN field and its label; the file medium further down must show neither.
  run.mediaKind = T_MEDIA_USBTOKEN;
  run.ruleSwitch = 1;
  // Level 2 goes with the extra line about repeated characters in the expected rule text.
  run.ruleLevel = 2;
  run.minLength = 8;
  std::string rule, pinLabel, afterMismatch;
  bool pinShown = false, stayed = false;
  LRESULT pinLimit = 0, passwordLimit = 0;
  const int end = run_driven([&] { return AxCurrentIssueDialogs().new_password(run); },
                             [&](HWND d) {
                               rule = item_text(d, IDC_NEWPW_RULE);
                               pinLabel = item_text(d, IDC_NEWPW_PIN_LABEL);
                               pinShown = item_visible(d, IDC_NEWPW_PIN);
                               pinLimit = edit_limit(d, IDC_NEWPW_PIN);
                               passwordLimit = edit_limit(d, IDC_NEWPW_PASSWORD);
                               save_picture(d, "new_password_dialog.bmp");
                               set_item_text(d, IDC_NEWPW_PIN, "1234");
                               set_item_text(d, IDC_NEWPW_PASSWORD, "Token#2026");
                               // Differs from the password only in its last character, so the
                               // mismatch is the one reason to refuse.
                               set_item_text(d, IDC_NEWPW_REPEAT, "Token#2027");
                               click(d, IDOK);
                               stayed = IsWindow(d) != FALSE;
                               // The dialog empties the password after a mismatch, so both entries
                               // are typed again below. The PIN is not typed again, yet 1234 is
                               // returned, so it must survive the refusal.
                               afterMismatch = item_text(d, IDC_NEWPW_PASSWORD);
                               set_item_text(d, IDC_NEWPW_PASSWORD, "Token#2026");
                               set_item_text(d, IDC_NEWPW_REPEAT, "Token#2026");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(afterMismatch, "");
  EXPECT_EQ(rule, cp949("인증서 비밀번호를 입력하십시오.\n(8자리 이상, 1자리 이상 숫자/문자 포함\n"
                        "동일숫자/문자 2회 이상 반복 허용 안함)"));
  EXPECT_EQ(pinLabel, "USB KEY PIN");
  EXPECT_TRUE(pinShown);
  EXPECT_EQ(pinLimit, 8);
  EXPECT_EQ(passwordLimit, static_cast<LRESULT>(AX_PASSWORD_MAX));
  EXPECT_STREQ(run.password, "Token#2026");
  EXPECT_STREQ(run.pin, "1234");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            cp949("새 암호가 확인되지 않습니다.\n암호를 다시 정확히 입력하십시오."));

  AxNewPasswordRun disk;
  disk.mediaKind = T_MEDIA_FILE;
  // Starts as true, so the check fails unless the driver really looked at the dialog.
  bool diskPin = true;
  EXPECT_EQ(run_driven([&] { return AxCurrentIssueDialogs().new_password(disk); },
                       [&](HWND d) {
                         // Either one being visible counts, so a label left behind without its
                         // field is caught as well.
                         diskPin = item_visible(d, IDC_NEWPW_PIN) || item_visible(d, IDC_NEWPW_PIN_LABEL);
                         click(d, IDCANCEL);
                       }),
            AX_END_CANCEL);
  EXPECT_FALSE(diskPin);
  EXPECT_STREQ(disk.password, "");
}

// Checks the returned reason twice: once with the button that is checked at the start, and once
// after another button is clicked.
TEST_F(IssueDialogs, RevocationReasonIsTheCheckedButtons) {
  struct Case {
    int button;  // 0: leave the first one checked
    const char* reason;
  } cases[] = {{0, "keyCompromise"}, {IDC_REASON_CESSATION, "cessationOfOperation"}};
  for (const Case& c : cases) {
    AxRevokeReasonRun run;
    const int end = run_driven([&] { return AxCurrentIssueDialogs().revoke_reason(run); },
                               [&](HWND d) {
                                 if (c.button == 0) save_picture(d, "revoke_reason_dialog.bmp");
                                 // For the row with 0 nothing is clicked, so the returned
                                 // keyCompromise comes from the dialog's own starting choice.
                                 if (c.button != 0) click(d, c.button);
                                 click(d, IDOK);
                               });
    EXPECT_EQ(end, AX_END_OK) << c.reason;
    EXPECT_STREQ(run.reason, c.reason);
  }
}

}  // namespace
