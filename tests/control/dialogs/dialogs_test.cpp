// The control's dialogs in windows of their own under Wine (a virtual
// display): each is run modally on the test's thread and worked by a
// driver thread that reads its controls, fills its edits and clicks its
// buttons. One picture of each dialog is kept in the build folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "cert_entries.h"
#include "control/control.h"
#include "control/dialogs/win32_dialogs.h"
#include "control/identity/id_number.h"
#include "control/identity/id_number_ids.h"
#include "control/library_start.h"
#include "control/select/dialog_ids.h"
#include "control/select/dialog_seam.h"
#include "control/select/selection.h"
#include "control_fixture.h"
#include "dialog_driver.h"
#include "env/alloc.h"
#include "foundation/text/cp949.h"
#include "plat/file.h"
#include "support/control_configuration.h"
#include "support/test_paths.h"
#include "ui/scripted_ui.h"

namespace {

using namespace tk_test;

// Works the password, ID number, password change and certificate selection dialogs as a user
// would, each running modally on the test's thread. A test fills a run record, run_driven opens
// the dialog and lets the callback act on it from a second thread, and the checks compare the end
// code, the record, the values the driver copied and the recorded message boxes. The checks wait
// until the driver is joined, so the shared locals need no lock. The selection tests build on the
// same fixture and add a started library, a configuration and a fixed certificate list in place of
// a real medium.
class Dialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dialogs::install_win32_dialogs(GetModuleHandleA(nullptr)); }
  // The ID number dialog sits behind an install point of its own, so clearing the main dialogs
  // alone would leave it in place.
  static void TearDownTestSuite() {
    AxInstallDialogs(nullptr);
    AxInstallIdNumberDialog(nullptr);
  }
  // A fresh one per test, so boxes[0] is the first message of the running test. Because the boxes
  // are scripted, a click that raises one still returns to the driver.
  ui::ScriptedUi ui_;
};

// Holds what the driver reads while the window exists. The values have to be copied out, since the
// controls are gone by the time the checks run.
struct PromptSeen {
  std::string title, prompt;
  bool passwordEdit = false, pinEdit = false, pinButton = false;
  LRESULT limit = 0;
};

TEST_F(Dialogs, PasswordPromptShowsItsModeAndReturnsWhatWasTyped) {
  // One row per mode. The pin flag says which of the two edits must be visible, the other one
  // having to be hidden, and whether the PIN change button shows. AX_PW_TOKEN, for example,
  // expects the PIN edit with a limit of 19 and no password edit.
  struct Case {
    int mode;
    const char* title;
    const char* prompt;
    bool pin;
    LRESULT limit;
  } cases[] = {
      {AX_PW_CERT, "비밀번호 입력", "인증서 비밀번호를 입력하십시오.", false, 99},
      {AX_PW_DECRYPT, "비밀번호 입력", "복호화 비밀번호를 입력하십시오.", false, 99},
      {AX_PW_SMARTCARD_PIN, "PIN 번호 입력", "스마트카드 PIN 번호를 입력하십시오.", true, 19},
      {AX_PW_TOKEN, "PIN 번호 입력", "보안토큰 비밀번호를 입력하십시오.", true, 19},
  };
  for (const Case& c : cases) {
    // A new record for each mode, so text typed in one round cannot satisfy the check of the next.
    AxPasswordRun run;
    run.mode = c.mode;
    PromptSeen seen;
    // Picks the edit the mode is expected to show; both the limit and the typed text go through
    // it.
    const int edit = c.pin ? IDC_PIN_EDIT : IDC_PASSWORD_EDIT;
    const int end = run_driven([&] { return AxCurrentDialogs().password(run); },
                               [&](HWND d) {
                                 seen.title = window_text(d);
                                 seen.prompt = item_text(d, IDC_PROMPT);
                                 seen.passwordEdit = item_visible(d, IDC_PASSWORD_EDIT);
                                 seen.pinEdit = item_visible(d, IDC_PIN_EDIT);
                                 seen.pinButton = item_visible(d, IDC_PIN_CHANGE);
                                 seen.limit = edit_limit(d, edit);
                                 // The four modes share one dialog, so a single picture is kept,
                                 // from the first row.
                                 if (c.mode == AX_PW_CERT) save_picture(d, "password_dialog.bmp");
                                 // WM_SETTEXT is not held back by an edit's limit, so typing here
                                 // proves nothing about it; that is why the limit is read on its
                                 // own above.
                                 set_item_text(d, edit, "Typed#123");
                                 click(d, IDOK);
                               });
    EXPECT_EQ(end, AX_END_OK) << c.mode;
    EXPECT_STREQ(run.text, "Typed#123") << c.mode;
    // The expected text is converted to code page 949 because the ANSI window calls return bytes
    // in the system code page, not the encoding of this source.
    EXPECT_EQ(seen.title, cp949(c.title)) << c.mode;
    EXPECT_EQ(seen.prompt, cp949(c.prompt)) << c.mode;
    EXPECT_EQ(seen.passwordEdit, !c.pin) << c.mode;
    EXPECT_EQ(seen.pinEdit, c.pin) << c.mode;
    EXPECT_EQ(seen.pinButton, c.pin) << c.mode;
    EXPECT_EQ(seen.limit, c.limit) << c.mode;
  }

  // Text is typed before the cancel on purpose: the check is that it does not reach the record,
  // not merely that an untouched record stays empty.
  AxPasswordRun cancelled;
  EXPECT_EQ(run_driven([&] { return AxCurrentDialogs().password(cancelled); },
                       [&](HWND d) {
                         set_item_text(d, IDC_PASSWORD_EDIT, "never");
                         click(d, IDCANCEL);
                       }),
            AX_END_CANCEL);
  EXPECT_STREQ(cancelled.text, "");
}

// Presses OK twice, first on an empty edit and then on a filled one. The first must raise exactly
// one box and the second must return the number unchanged.
TEST_F(Dialogs, IdNumberPromptStaysOnAnEmptyEntryAndKeepsTheNumber) {
  AxIdNumberRun run;
  std::string title, label;
  LRESULT limit = 0;
  bool stayed = false;
  const int end = run_driven([&] { return AxCurrentIdNumberDialog().run(run); },
                             [&](HWND d) {
                               title = window_text(d);
                               label = item_text(d, IDC_ID_NUMBER_LABEL);
                               limit = edit_limit(d, IDC_ID_NUMBER_EDIT);
                               save_picture(d, "id_number_dialog.bmp");
                               // Pressed before anything is typed, to provoke the message about
                               // the empty entry.
                               click(d, IDOK);
                               stayed = IsWindow(d) != FALSE;
                               set_item_text(d, IDC_ID_NUMBER_EDIT, "8001011234565");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, 1);
  EXPECT_STREQ(run.number, "8001011234565");
  EXPECT_TRUE(stayed);
  EXPECT_EQ(title, cp949("주민등록번호/사업자등록번호 입력"));
  EXPECT_EQ(label, cp949("주민등록번호/사업자등록번호:"));
  EXPECT_EQ(limit, 254);
  // ASSERT rather than EXPECT, since the next check indexes boxes[0] and would read past the end
  // of an empty vector.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            cp949("주민등록번호 또는 사업자등록번호 입력이 없습니다. 다시 입력해주세요."));

  AxIdNumberRun cancelled;
  // This dialog reports cancel as 2 and OK as 1, compared here as plain numbers and not through
  // the AX_END constants.
  EXPECT_EQ(run_driven([&] { return AxCurrentIdNumberDialog().run(cancelled); },
                       [&](HWND d) {
                         set_item_text(d, IDC_ID_NUMBER_EDIT, "123");
                         click(d, IDCANCEL);
                       }),
            2);
  EXPECT_STREQ(cancelled.number, "");
}

// Walks through the refusals in the order the dialog checks them: nothing entered, too short,
// entries that differ. Each wrong OK breaks one rule more than the last leaves open, so the three
// recorded boxes must come in just that order before the fourth OK succeeds.
TEST_F(Dialogs, PasswordChangeKeepsTheDialogUntilTheEntriesAgree) {
  AxChangePasswordRun run;
  // These three values shape the rule text read below; minLength also appears as the 8 in the
  // second message box.
  run.ruleSwitch = 1;
  run.ruleLevel = 1;
  run.minLength = 8;
  std::string rule;
  LRESULT limit = 0;
  std::vector<bool> stillOpen;
  const int end = run_driven([&] { return AxCurrentDialogs().change_password(run); },
                             [&](HWND d) {
                               rule = item_text(d, IDC_RULE_TEXT);
                               limit = edit_limit(d, IDC_NEW_PASSWORD);
                               save_picture(d, "change_password_dialog.bmp");
                               click(d, IDOK);
                               stillOpen.push_back(IsWindow(d) != FALSE);
                               set_item_text(d, IDC_OLD_PASSWORD, "Old#1234");
                               // Five characters against a minimum of eight. Both entries are
                               // equal, so only the length can be the reason for the refusal.
                               set_item_text(d, IDC_NEW_PASSWORD, "short");
                               set_item_text(d, IDC_REPEAT_PASSWORD, "short");
                               click(d, IDOK);
                               stillOpen.push_back(IsWindow(d) != FALSE);
                               // Nine characters each, so the length passes and only the differing
                               // last character is left to refuse.
                               set_item_text(d, IDC_NEW_PASSWORD, "New#12345");
                               set_item_text(d, IDC_REPEAT_PASSWORD, "New#12346");
                               click(d, IDOK);
                               stillOpen.push_back(IsWindow(d) != FALSE);
                               // Only the repeat is typed again. The old and new passwords must
                               // have survived the refusals, or the final checks on run would
                               // fail.
                               set_item_text(d, IDC_REPEAT_PASSWORD, "New#12345");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_STREQ(run.oldPassword, "Old#1234");
  EXPECT_STREQ(run.newPassword, "New#12345");
  EXPECT_EQ(rule,
            cp949("인증서 비밀번호를 입력하십시오.\n(8자리 이상, 1자리 이상 숫자/문자 포함)"));
  EXPECT_EQ(limit, 99) << "a new password is never cut below what the key's buffer holds";
  EXPECT_EQ(stillOpen, (std::vector<bool>{true, true, true}));
  // Guards the indexed checks below: with fewer boxes the test stops here.
  ASSERT_EQ(ui_.boxes.size(), 3u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("암호를 입력 하십시오."));
  EXPECT_EQ(ui_.boxes[1].text, cp949("8자 이상 암호를 입력 하십시오."));
  EXPECT_EQ(ui_.boxes[2].text,
            cp949("새 암호가 확인되지 않습니다.\n암호를 다시 정확히 입력하십시오."));
  EXPECT_EQ(ui_.boxes[2].caption, cp949("인증서 관리"));
}

// The certificates the hard disk offers in the choice.
int list_entries(T_CONTEXT*, int, int, T_MEDIA_NODE* medium, T_CERT_NODE** out) {
  *out = make_cert_list(
      {
          {"lee", "cn=lee,o=yessign,c=KR", "C:\\NPKI\\lee", "1.2.410.200004.5.2.1.2",
           "2040-01-01 00:00:00"},
          {"kim", "cn=kim,o=yessign,c=KR", "C:\\NPKI\\kim", "1.2.410.200004.5.2.1.1",
           "2001-01-01 00:00:00"},
          {"server", "cn=server,o=yessign,c=KR", "C:\\NPKI\\server", "1.2.410.200004.5.2.1.7.1",
           "2040-01-01 00:00:00"},
      },
      medium);
  // Zero reports success. The same three certificates are offered for whatever medium is asked, in
  // an order that is not sorted, and the dialog is expected to show only lee and kim.
  return 0;
}

// Adds what the certificate choice needs beyond the dialogs themselves. The suite functions are
// static and hide those of the base, so each has to call the base version itself; without that the
// dialogs would be neither installed nor removed.
class SelectionDialog : public Dialogs {
 protected:
  static void SetUpTestSuite() {
    Dialogs::SetUpTestSuite();
    tk_test::install_control_configuration(TK_CONFIG_DEFAULTS_DIR);
    // Only the listing is replaced. It must be in place before a dialog opens, because the dialog
    // fills its list through these services.
    AxSelectionServices s;
    s.listCerts = list_entries;
    AxSetSelectionServices(s);
  }
  static void TearDownTestSuite() {
    // Undoes the setup in reverse: the default services come back first, then the library is
    // ended, then the dialogs are removed.
    AxSetSelectionServices(AxDefaultSelectionServices());
    AxMOVRATerm();
    Dialogs::TearDownTestSuite();
  }
  // A fatal failure in SetUp makes the framework skip the test body, so no dialog runs without a
  // started library.
  void SetUp() override { ASSERT_NE(AxStartOnce(), nullptr); }
  // Constructed together with the fixture, which is before SetUp runs.
  AxControl c_;
};

// expiry0 is read before any header click, while afterExpiryClicks takes the subject in the top
// row after each click, so the two together show the starting order and both sort directions.
struct ListSeen {
  std::string title;
  int rows = 0;
  std::vector<std::string> subjects;
  std::vector<int> images;
  std::string expiry0;
  bool viewEnabled = false;
  LRESULT limit = 0;
  std::vector<std::string> afterExpiryClicks;
};

// Follows one choice from start to end: the initial list, two sorts by expiry, an OK without a
// password that is refused, and an OK that returns the chosen certificate.
TEST_F(SelectionDialog, ListsSortsAndChoosesWithAPassword) {
  AxCertSelectRun run;
  // This value is what brings the bracketed part into the expected title.
  run.opMode = 1;
  ListSeen seen;
  bool openAfterEmptyPassword = false;
  const int end = run_driven([&] { return AxCurrentDialogs().cert_select(&c_, run); },
                             [&](HWND d) {
                               HWND list = GetDlgItem(d, IDC_CERT_LIST);
                               seen.title = window_text(d);
                               seen.rows =
                                   static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
                               // Column 1 holds the subject and column 3 the expiry. The rows are
                               // read before any click, so they show the dialog's own starting
                               // order: kim before lee, although the listing supplies lee first.
                               for (int r = 0; r < seen.rows; ++r) {
                                 seen.subjects.push_back(list_text(list, r, 1));
                                 seen.images.push_back(list_image(list, r));
                               }
                               seen.expiry0 = list_text(list, 0, 3);
                               seen.viewEnabled = item_enabled(d, IDC_CERT_VIEW);
                               seen.limit = edit_limit(d, IDC_SELECT_PASSWORD);
                               save_picture(d, "cert_select_dialog.bmp");
                               // The first click sorts ascending and puts kim (2001) on top; the
                               // second click on the same column turns the order round and puts
                               // lee (2040) there.
                               for (int i = 0; i < 2; ++i) {
                                 click_header(d, IDC_CERT_LIST, 3);
                                 seen.afterExpiryClicks.push_back(list_text(list, 0, 1));
                               }
                               // The password is still empty, so this OK must only raise the one
                               // box checked below.
                               click(d, IDOK);
                               openAfterEmptyPassword = IsWindow(d) != FALSE;
                               set_item_text(d, IDC_SELECT_PASSWORD, "Secret#1");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_EQ(seen.title, cp949("인증서 선택 [인증서 갱신]"));
  // Three certificates were supplied; the one named server is left out of the list.
  EXPECT_EQ(seen.rows, 2);
  EXPECT_EQ(seen.subjects, (std::vector<std::string>{"kim", "lee"}));
  EXPECT_EQ(seen.images, (std::vector<int>{1, 0})) << "kim's certificate has expired";
  EXPECT_EQ(seen.expiry0, "2001-01-01 00:00:00");
  EXPECT_TRUE(seen.viewEnabled);
  EXPECT_EQ(seen.limit, 99);
  EXPECT_EQ(seen.afterExpiryClicks, (std::vector<std::string>{"kim", "lee"}));
  EXPECT_TRUE(openAfterEmptyPassword);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("인증서의 비밀번호를 입력 하십시오."));
  // The last expiry click ordered descending: lee is the first row.
  EXPECT_STREQ(run.record.userFolder, "cn=lee,o=yessign,c=KR");
  EXPECT_STREQ(run.record.password, "Secret#1");
  // The path that list_entries gave to lee, so record and selected row belong together. The
  // subject name is what arrives in userFolder.
  EXPECT_STREQ(run.record.rootPath, "C:\\NPKI\\lee");
}

TEST_F(SelectionDialog, CancelAndManagerEndTheChoice) {
  // Both buttons leave without a choice and differ only in the end code. Text is typed first, so
  // an empty password in the record means that it was dropped.
  for (int button : {IDCANCEL, IDC_CERT_MANAGE}) {
    AxCertSelectRun run;
    const int end = run_driven([&] { return AxCurrentDialogs().cert_select(&c_, run); },
                               [&](HWND d) {
                                 set_item_text(d, IDC_SELECT_PASSWORD, "typed");
                                 click(d, button);
                               });
    EXPECT_EQ(end, button == IDCANCEL ? AX_END_CANCEL : AX_END_MANAGE);
    EXPECT_STREQ(run.record.password, "") << "nothing typed leaves the dialog on cancel";
  }
}

TEST_F(SelectionDialog, WithoutPasswordPurposeTheFieldIsHidden) {
  AxCertSelectRun run;
  run.purpose = AX_PURPOSE_NO_PASSWORD;
  // Starts as true so that a dialog that was never driven fails the check.
  bool shown = true;
  const int end = run_driven([&] { return AxCurrentDialogs().cert_select(&c_, run); },
                             [&](HWND d) {
                               shown = item_visible(d, IDC_SELECT_PASSWORD);
                               // OK is accepted at once here, with nothing typed, whereas the
                               // password purpose above refuses an empty entry.
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_FALSE(shown);
  EXPECT_EQ(run.storeClass, 1);
}

}  // namespace
