// The certificate format conversion dialog (113) in a window of its own
// under Wine: what it shows without and with a chosen row, the buttons that
// refuse, and what OK hands back. A picture of each start is kept in the
// build folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "control/certset_ops/certset_dialogs.h"
#include "control/certset_ops/convert_ids.h"
#include "control/dialogs/win32_dialogs.h"
#include "control/select/dialog_seam.h"
#include "dialog_driver.h"
#include "ui/scripted_ui.h"

namespace {

using namespace tk_test;

// Runs the conversion dialog modally on the test's thread while a callback on a second thread
// reads its controls and clicks its buttons. Each test hands an AxConvertRun to convert() by
// reference; the dialog writes the user's choices into it, and the driver copies what it sees into
// locals. The checks come after run_driven has joined the driver, so neither the record nor the
// locals need a lock. Refusals show up as entries in the fixture's scripted message boxes.
class ConvertDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dialogs::install_win32_dialogs(GetModuleHandleA(nullptr)); }
  // The installed dialogs outlive the single fixtures, so they are taken out once, after the last
  // test of the suite.
  static void TearDownTestSuite() {
    AxInstallDialogs(nullptr);
    AxInstallCertsetDialogs(nullptr);
  }
  // Built anew with the fixture for each test, so a count of boxes covers one test only. Scripted
  // boxes also keep the driver moving: click() returns only when the dialog has handled the click,
  // and a real modal box would hold it there.
  ui::ScriptedUi ui_;
};

int combo_count(HWND d) {
  return static_cast<int>(SendDlgItemMessageA(d, IDC_CONVERT_MEDIUM, CB_GETCOUNT, 0, 0));
}
// A button in the third state, or an id the dialog does not have, counts as unchecked.
bool checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

TEST_F(ConvertDialog, ImportWithoutAChosenRow) {
  AxConvertRun run;
  run.rowChosen = false;
  // Each default is the opposite of what the checks expect. If the driver never finds the dialog,
  // the untouched values fail the test instead of passing it.
  struct Seen {
    std::string title, ok, arrow, medium;
    bool pfx = false, signingEnabled = true, listEnabled = false, hiddenFile2 = false;
    int media = 0;
    bool directoryRefused = false, emptyRefused = false;
  } seen;
  const int end = run_driven([&] { return AxCurrentCertsetDialogs().convert(run); },
                             [&](HWND d) {
                               seen.title = window_text(d);
                               seen.ok = item_text(d, IDOK);
                               seen.arrow = item_text(d, IDC_CONVERT_ARROW);
                               seen.pfx = checked(d, IDC_CONVERT_PFX);
                               seen.signingEnabled = item_enabled(d, IDC_CONVERT_SIGNING);
                               seen.listEnabled = item_enabled(d, IDC_CONVERT_MEDIUM);
                               seen.hiddenFile2 = !item_visible(d, IDC_CONVERT_FILE2) &&
                                                  !item_visible(d, IDC_CONVERT_BROWSE2);
                               seen.media = combo_count(d);
                               seen.medium = item_text(d, IDC_CONVERT_MEDIUM);
                               save_picture(d, "convert_dialog_import.bmp");
                               // With no row chosen there is nothing to export, so the dialog puts
                               // the choice back on PFX and raises the first of the two boxes.
                               click(d, IDC_CONVERT_DIRECTORY);
                               seen.directoryRefused = checked(d, IDC_CONVERT_PFX) &&
                                                       !checked(d, IDC_CONVERT_DIRECTORY);
                               // The file name is still empty here, which raises the second box.
                               // The name is filled in only afterwards, so finding it in run shows
                               // that a later OK ended the dialog.
                               click(d, IDOK);
                               seen.emptyRefused = IsWindow(d) != FALSE;
                               set_item_text(d, IDC_CONVERT_FILE, "C:\\in.pfx");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, 1);
  // The ANSI window calls return code page bytes, so the expected text is written as bytes and
  // does not depend on this source's encoding.
  EXPECT_EQ(seen.title, "\xc0\xce\xc1\xf5\xbc\xad \xc6\xc4\xc0\xcf \xc7\xfc\xbd\xc4 \xba\xaf\xc8\xaf");
  EXPECT_EQ(seen.ok, "\xc8\xae \xc0\xce");
  EXPECT_EQ(seen.arrow, "\xa2\xba");
  EXPECT_TRUE(seen.pfx);
  EXPECT_FALSE(seen.signingEnabled);
  EXPECT_TRUE(seen.listEnabled);
  EXPECT_TRUE(seen.hiddenFile2);
  EXPECT_EQ(seen.media, 5);
  EXPECT_EQ(seen.medium, "\xc7\xcf\xb5\xe5 \xb5\xf0\xbd\xba\xc5\xa9");  // 하드 디스크
  EXPECT_TRUE(seen.directoryRefused);
  EXPECT_TRUE(seen.emptyRefused);
  ASSERT_EQ(ui_.boxes.size(), 2u);  // no row chosen, no file name
  EXPECT_EQ(run.direction, AX_CONVERT_IMPORT);
  EXPECT_STREQ(run.fileName, "C:\\in.pfx");
  // The driver never touches the list, so this is the entry that was selected when the dialog
  // opened.
  EXPECT_STREQ(run.mediumText, "\xc7\xcf\xb5\xe5 \xb5\xf0\xbd\xba\xc5\xa9");
}

TEST_F(ConvertDialog, ExportOfAChosenRowKeepsTheSigningSet) {
  AxConvertRun run;
  run.rowChosen = true;
  // Defaults again oppose the expected values, so a dialog that was never driven cannot pass.
  struct Seen {
    std::string arrow;
    bool directory = false, listEnabled = true, signingAfterClick = false, kmAfterClick = true;
  } seen;
  const int end = run_driven([&] { return AxCurrentCertsetDialogs().convert(run); },
                             [&](HWND d) {
                               seen.arrow = item_text(d, IDC_CONVERT_ARROW);
                               seen.directory = checked(d, IDC_CONVERT_DIRECTORY);
                               seen.listEnabled = item_enabled(d, IDC_CONVERT_MEDIUM);
                               save_picture(d, "convert_dialog_export.bmp");
                               // The dialog undoes this click: the box reads checked afterwards
                               // and one message box is recorded. The same click on key management
                               // below goes through and ends in includeKeyManagement being false.
                               click(d, IDC_CONVERT_SIGNING);
                               seen.signingAfterClick = checked(d, IDC_CONVERT_SIGNING);
                               click(d, IDC_CONVERT_KEY_MANAGEMENT);
                               seen.kmAfterClick = checked(d, IDC_CONVERT_KEY_MANAGEMENT);
                               set_item_text(d, IDC_CONVERT_FILE, "C:\\out.pfx");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, 1);
  EXPECT_EQ(seen.arrow, "\xa2\xb8");
  EXPECT_TRUE(seen.directory);
  EXPECT_FALSE(seen.listEnabled);
  EXPECT_TRUE(seen.signingAfterClick);
  EXPECT_FALSE(seen.kmAfterClick);
  EXPECT_EQ(ui_.boxes.size(), 1u);  // the signing set cannot be left out
  EXPECT_EQ(run.direction, AX_CONVERT_EXPORT);
  EXPECT_TRUE(run.includeSigning);
  EXPECT_FALSE(run.includeKeyManagement);
  EXPECT_STREQ(run.fileName, "C:\\out.pfx");

  // Cancel ends this dialog with 2, where OK gives 1.
  AxConvertRun cancelled;
  EXPECT_EQ(run_driven([&] { return AxCurrentCertsetDialogs().convert(cancelled); },
                       [&](HWND d) { click(d, IDCANCEL); }),
            2);
}

}  // namespace
