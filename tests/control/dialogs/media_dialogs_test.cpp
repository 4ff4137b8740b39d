// The certificate manager, the drive choice, the PKCS#11 driver choice and
// the product information in real windows under Wine, worked from a driver
// thread. The manager lists the test PKI's sets copied into the prefix's
// hard disk.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/dialogs/win32_dialogs.h"
#include "control/library_start.h"
#include "control/media/media_dialogs.h"
#include "control/media/media_ids.h"
#include "control/select/dialog_ids.h"
#include "control/select/dialog_seam.h"
#include "dialog_driver.h"
#include "foundation/text/cp949.h"
#include "pki_drive.h"
#include "plat/file.h"
#include "support/control_configuration.h"
#include "support/test_paths.h"
#include "ui/scripted_ui.h"

namespace {

using namespace tk_test;

// Each DN is at once a folder name and the source of the expected list text: SetUpTestSuite copies
// the folder of this name, and the manager's subject column shows the cn value, here
// "TestUser01()0061234567890101". A change here also has to be made in the test data and in the
// expected rows.
const char kUser01[] = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const char kUser07[] = "cn=TestUser07()0061234567890107,ou=TestBank,ou=personal4IB,o=yessign,c=KR";

// Copies the files of one folder level. The ASSERT macros need a void function, and a failure in
// them leaves this helper alone: the caller's loop goes on with the next user, though the failure
// is still recorded.
void copy_folder(const std::filesystem::path& from, const std::string& to) {
  ASSERT_TRUE(plat::make_dirs(to));
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::read_file(entry.path().string(), bytes), plat::FileStatus::ok);
    ASSERT_EQ(plat::write_file(to + "\\" + entry.path().filename().string(), bytes),
              plat::FileStatus::ok);
  }
}

// The suite's setup prepares the files once, and SetUp then starts the toolkit on them for
// whichever test runs first. The tests share that one start.
class MediaDialogs : public ::testing::Test {
 protected:
  // The order matters: the configuration is installed first, then its ini is read back and
  // rewritten with the text from configuration_with_yessign, and the users' folders are filled
  // last. All of this is on disk before SetUp calls AxMOVRAInit for the first time.
  static void SetUpTestSuite() {
    dialogs::install_win32_dialogs(GetModuleHandleA(nullptr));
    install_control_configuration(TK_CONFIG_DEFAULTS_DIR);
    const std::string ini = "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::read_file(ini, bytes), plat::FileStatus::ok);
    const std::string text = configuration_with_yessign(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(plat::write_file(ini, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
              plat::FileStatus::ok);
    const std::filesystem::path users =
        std::filesystem::path(data_path("pki")) / "NPKI" / "yessign" / "USER";
    for (const char* dn : {kUser01, kUser07})
      copy_folder(users / dn, std::string("C:\\Program Files\\NPKI\\yessign\\USER\\") + dn);
  }
  // The toolkit stays for the program's other dialog tests: a start runs
  // once per process.
  static void TearDownTestSuite() {
    AxInstallDialogs(nullptr);
    AxInstallMediaDialogs(nullptr);
  }
  void SetUp() override {
    // SetUp runs before each test, so the start is guarded: AxMOVRAInit is called when AxStartOnce
    // gives null, and any other result skips it.
    if (AxStartOnce() == nullptr) ASSERT_EQ(AxMOVRAInit(), 0);
  }
  // The test framework builds a new fixture object for each test, so the recorded boxes belong to
  // the running test. The driver-choice test depends on this when it expects exactly one.
  ui::ScriptedUi ui_;
};

// A list view has no message that returns its column count, so the header control inside it is
// asked for its items.
int column_count(HWND list) {
  return static_cast<int>(SendMessageA(ListView_GetHeader(list), HDM_GETITEMCOUNT, 0, 0));
}

// TCM_SETCURSEL moves the tab without sending TCN_SELCHANGE, so the dialog would not learn of the
// change; the notification is therefore sent by hand. SendMessageA returns after the dialog's
// thread has handled it, which keeps the NMHDR on this stack valid and lets the caller read the
// controls at once.
void choose_tab(HWND d, int tab) {
  HWND tabs = GetDlgItem(d, IDC_MGR_TABS);
  SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
  NMHDR note{tabs, IDC_MGR_TABS, static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageA(d, WM_NOTIFY, IDC_MGR_TABS, reinterpret_cast<LPARAM>(&note));
}

// Sends the dialog the notification a click in the list would give, without real mouse input. A
// row of -1 is what a list view reports for a click on empty space.
void click_row(HWND d, int row) {
  NMITEMACTIVATE note{};
  note.hdr.hwndFrom = GetDlgItem(d, IDC_CERT_LIST);
  note.hdr.idFrom = IDC_CERT_LIST;
  note.hdr.code = static_cast<UINT>(NM_CLICK);
  note.iItem = row;
  SendMessageA(d, WM_NOTIFY, IDC_CERT_LIST, reinterpret_cast<LPARAM>(&note));
}

// One tab's state, copied out on the driver thread so that it can be checked after the dialog has
// closed.
struct TabSeen {
  int columns = 0;
  bool caFilter = false, password = false, root = false, copy = false, convert = false;
};

TabSeen tab_seen(HWND d) {
  TabSeen s;
  s.columns = column_count(GetDlgItem(d, IDC_CERT_LIST));
  // The first three controls are tested for being shown, the two buttons below for being enabled.
  s.caFilter = item_visible(d, IDC_MGR_CA_FILTER);
  s.password = item_visible(d, IDC_MGR_PASSWORD);
  s.root = item_visible(d, IDC_MGR_ROOT_CHECK);
  s.copy = item_enabled(d, IDC_MGR_COPY);
  s.convert = item_enabled(d, IDC_MGR_CONVERT);
  return s;
}

TEST_F(MediaDialogs, ManagerListsTabsSortsAndSetsItsButtons) {
  std::vector<std::string> subjects, afterSort;
  std::vector<int> images;
  std::vector<TabSeen> tabs;
  // The flags start at the opposite of what is expected, so a driver that stops early fails the
  // checks instead of passing them by default.
  bool rowButtons = false, afterEmptyClick = true;
  std::string caLast, product, usage0;
  // Taken outside the driver's function, where the same call would name the driver thread. The
  // dialogs belong to this thread, and wait_for_dialog needs its id to find the inner one.
  const DWORD self = GetCurrentThreadId();
  const int end = run_driven(
      [&] { return AxCurrentMediaDialogs().cert_manager(AxToolkitContext()); },
      [&](HWND d) {
        HWND list = GetDlgItem(d, IDC_CERT_LIST);
        const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        // The rows are read before the header clicks below, which change their order.
        for (int r = 0; r < rows; ++r) {
          subjects.push_back(list_text(list, r, 1));
          images.push_back(list_image(list, r));
        }
        // Read before any row is clicked, so this is the state in which the manager opens.
        rowButtons = item_enabled(d, IDC_MGR_DELETE) && item_enabled(d, IDC_MGR_COPY);
        HWND ca = GetDlgItem(d, IDC_MGR_CA_FILTER);
        const LRESULT sel = SendMessageA(ca, CB_GETCURSEL, 0, 0);
        char text[256] = {};
        // CB_GETLBTEXT takes no buffer size, so the array must be large enough for the longest
        // entry. The text is copied to caLast before the next message overwrites the same array.
        SendMessageA(ca, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
        caLast = text;
        SendDlgItemMessageA(d, IDC_MGR_USAGE, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        usage0 = text;
        save_picture(d, "cert_manager_dialog.bmp");
        // The list opens with user01 above user07. After two clicks on the same column the order
        // is reversed, so user07 is expected in row 0.
        click_header(d, IDC_CERT_LIST, 1);
        click_header(d, IDC_CERT_LIST, 1);
        afterSort.push_back(list_text(list, 0, 1));
        // A click on empty space has to take the Delete button away again.
        click_row(d, -1);
        afterEmptyClick = item_enabled(d, IDC_MGR_DELETE);
        // The results are stored in visiting order, not by tab number: tabs[0] is tab 2, tabs[1]
        // is tab 3, tabs[2] is tab 4, tabs[3] is tab 1 and tabs[4] is tab 0. Coming back to tab 0
        // last also shows that Copy is enabled again after the click on empty space.
        for (int tab : {2, 3, 4, 1, 0}) {
          choose_tab(d, tab);
          tabs.push_back(tab_seen(d));
        }
        // The product information is a modal dialog of its own.
        PostMessageA(d, WM_COMMAND, IDC_MGR_PRODUCT, 0);
        // The command was posted because a sent one would not return until the inner dialog
        // closed, and closing it is this thread's task.
        HWND info = wait_for_dialog(self, d);
        // If no dialog appears, product stays empty and its check fails, while the manager still
        // gets its OK below and the test can end.
        if (info != nullptr) {
          product = item_text(info, IDC_PRODUCT_NAME);
          click(info, IDOK);
          wait_until_gone(info);
        }
        click(d, IDOK);
      });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_EQ(subjects, (std::vector<std::string>{"TestUser01()0061234567890101",
                                                "TestUser07()0061234567890107"}));
  EXPECT_EQ(images, (std::vector<int>{0, 1})) << "user07's certificate has expired";
  EXPECT_TRUE(rowButtons);
  // The window texts are read through the ANSI calls, so the Korean literals are converted to
  // CP949 before the comparison.
  EXPECT_EQ(caLast, cp949("전체"));
  EXPECT_EQ(usage0, cp949("서명용"));
  EXPECT_EQ(afterSort, std::vector<std::string>{"TestUser07()0061234567890107"});
  EXPECT_FALSE(afterEmptyClick);
  // An assertion rather than an expectation, since the indexes below need all five entries.
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_EQ(tabs[0].columns, 4);
  EXPECT_FALSE(tabs[0].caFilter || tabs[0].password || tabs[0].root);
  EXPECT_TRUE(tabs[1].root) << "the root-CA check shows on its tab";
  EXPECT_FALSE(tabs[2].root) << "the private-CA tab has no root-CA check";
  EXPECT_FALSE(tabs[3].password) << "no password change for other people's certificates";
  EXPECT_EQ(tabs[4].columns, 5);
  EXPECT_TRUE(tabs[4].caFilter && tabs[4].password && tabs[4].copy && tabs[4].convert);
  EXPECT_EQ(product, "TravoMOVRA-Web v3.5.3.0");
}

// Each letter of run.letters becomes one entry, so "EF" gives " E : " and " F : ", and the answer
// comes back in run.chosen.
TEST_F(MediaDialogs, DriveChoiceListsTheLettersAndTakesTheSelectedOne) {
  AxDriveSelectRun run;
  run.letters = "EF";
  std::vector<std::string> lines;
  const int end = run_driven([&] { return AxCurrentMediaDialogs().drive_select(run); },
                             [&](HWND d) {
                               HWND combo = GetDlgItem(d, IDC_DRIVE_LIST);
                               for (int i = 0; i < 2; ++i) {
                                 char text[32] = {};
                                 SendMessageA(combo, CB_GETLBTEXT, i,
                                              reinterpret_cast<LPARAM>(text));
                                 lines.push_back(text);
                               }
                               save_picture(d, "drive_select_dialog.bmp");
                               // CB_SETCURSEL sends the dialog no notification, so the dialog has
                               // to read the selection when OK is clicked. Index 1 stands for the
                               // second letter, 'F'.
                               SendMessageA(combo, CB_SETCURSEL, 1, 0);
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_EQ(lines, (std::vector<std::string>{" E : ", " F : "}));
  EXPECT_EQ(run.chosen, 'F');

  // A second run object keeps the cancelled choice apart from the accepted one.
  AxDriveSelectRun cancelled;
  cancelled.letters = "EF";
  EXPECT_EQ(run_driven([&] { return AxCurrentMediaDialogs().drive_select(cancelled); },
                       [&](HWND d) { click(d, IDCANCEL); }),
            AX_END_CANCEL);
}

TEST_F(MediaDialogs, DriverChoiceNeedsARowAndTakesTheSelectedName) {
  AxTokenDriverRun run;
  run.names = {"First token", "Second token"};
  int rows = 0;
  const int end = run_driven([&] { return AxCurrentMediaDialogs().token_driver(run); },
                             [&](HWND d) {
                               HWND list = GetDlgItem(d, IDC_DRIVER_LIST);
                               rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
                               save_picture(d, "token_driver_dialog.bmp");
                               // Rows count from zero, so row 1 is "Second token".
                               ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(run.chosen, "Second token");

  // With no names there is no row to select: OK must bring up a message and leave the dialog open,
  // so the driver has to end it with Cancel.
  AxTokenDriverRun empty;
  bool stayed = false;
  EXPECT_EQ(run_driven([&] { return AxCurrentMediaDialogs().token_driver(empty); },
                       [&](HWND d) {
                         click(d, IDOK);
                         stayed = IsWindow(d) != FALSE;
                         click(d, IDCANCEL);
                       }),
            AX_END_CANCEL);
  EXPECT_TRUE(stayed);
  // One box for both runs together, so the first run, which had a row selected, showed none.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오."));
}

}  // namespace
