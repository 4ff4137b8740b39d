// The settings dialogs in windows of their own under Wine: the settings
// hub with its four pages, the OCSP settings with the server-entry dialog,
// the connection check and the CRL import, each worked by a driver thread
// as a user would. A page or entry dialog opens inside its parent's click,
// so the driver posts that click and then waits for the new dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "control/dialogs/settings_dialogs.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/select/dialog_seam.h"
#include "control/settings/settings_ids.h"
#include "control_fixture.h"
#include "dialog_driver.h"
#include "plat/file.h"
#include "plat/socket.h"
#include "storage/config/cm_context.h"
#include "storage/config/toolkit_start.h"
#include "support/control_configuration.h"
#include "support/test_paths.h"
#include "ui/scripted_ui.h"

namespace {

using namespace tk_test;

// Posts a command to a dialog and returns the dialog it opens.
HWND open_child(HWND parent, int id, int notification = BN_CLICKED) {
  // The message is built as a control would send it: the id in the low word, the notification in
  // the high word and the control's handle in lParam. Posting returns at once; a sent message
  // would hold the driver until the new dialog had closed.
  PostMessageA(parent, WM_COMMAND, MAKEWPARAM(id, notification),
               reinterpret_cast<LPARAM>(GetDlgItem(parent, id)));
  // GetWindowThreadProcessId returns the thread that owns the parent, and the child opens on that
  // same thread. The parent is passed along so that the wait can tell the two dialogs apart.
  return wait_for_dialog(GetWindowThreadProcessId(parent, nullptr), parent);
}

// Chooses a drop-down entry as a user's click does.
void choose(HWND dialog, int id, int index) {
  // CB_SETCURSEL alone sends no CBN_SELCHANGE, so the dialog would not react to the new entry. The
  // second message supplies that notification.
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string combo_text(HWND dialog, int id) {
  const auto at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return "<none>";
  char text[256] = {};
  SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at),
                      reinterpret_cast<LPARAM>(text));
  return text;
}

// Returns the entries in list order, so a position in the result is also the index that choose
// takes. If the count fails, CB_ERR is negative, the loop does not run and the result is empty.
std::vector<std::string> combo_entries(HWND dialog, int id) {
  std::vector<std::string> out;
  const auto n = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // CB_GETLBTEXT is given no buffer size, so an entry must fit in 255 characters and the null.
    char text[256] = {};
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

// A third, undetermined state of a check box counts as not checked.
bool is_checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Clicks a radio button or check box as the user does.
void press(HWND dialog, int id) { click(dialog, id); }

// Ends with a separator, so file names are appended directly.
const char kFolder[] = "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\";

// A failed read gives the text "<missing>" instead of an error, so a comparison with expected
// contents prints it.
std::string read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != plat::FileStatus::ok) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

// Has no return value because ASSERT_EQ needs a void function; a failure is recorded but does not
// stop the calling test.
void write_file(const std::string& path, const std::string& text) {
  ASSERT_EQ(plat::write_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
            plat::FileStatus::ok);
}

// Unlike a suite that shares one start, each test here gets the default files and a newly started
// toolkit, because the tests change both the files and the loaded settings.
class SettingsDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dialogs::install_settings_dialogs(GetModuleHandleA(nullptr)); }
  static void TearDownTestSuite() {
    AxInstallSettingsDialogs(nullptr);
    AxMOVRATerm();
  }
  void SetUp() override {
    // The files come first, then the running toolkit is ended, then a new start loads them.
    // Without the AxMOVRATerm call, settings loaded for an earlier test could still be in force.
    install_control_configuration(TK_CONFIG_DEFAULTS_DIR);
    AxMOVRATerm();
    ASSERT_EQ(AxMOVRAInit(), 0);
    // Fetched after each start, so no test works with a context from the start that was just
    // ended.
    ctx_ = AxToolkitContext();
  }
  // Puts the default files back, since a test that accepts the hub has rewritten AxMOVRA.ini.
  void TearDown() override { install_control_configuration(TK_CONFIG_DEFAULTS_DIR); }

  ui::ScriptedUi ui_;
  T_CONTEXT* ctx_ = nullptr;
  // New for each test, so lastError cannot come from an earlier one.
  AxControl c_;
};

// What the driver saw on the pages. The flags start at the opposite of the expected values, so a
// page that was never reached shows up as a failure.
struct PagesSeen {
  bool npki = false, ntCa = true;
  std::string caIp, caPort, cipher;
  std::vector<std::string> ciphers;
  bool crlMethod = false, crlControls = false, ocspButton = true;
  bool crlControlsAfterOcsp = true, ocspButtonAfterOcsp = false;
  LRESULT hostLimit = 0, kmDnLimit = 0;
};

// Each page is read as it opens and then changed, and the ini file is checked once the hub has
// been accepted.
TEST_F(SettingsDialogs, PagesRoundTripThroughTheHub) {
  PagesSeen seen;
  const int end = run_driven([&] { return AxSetCommonInfo(&c_); },
                             [&](HWND hub) {
                               save_picture(hub, "config_dialog.bmp");
                               // The hub's page entries notify with STN_CLICKED, the click of a
                               // static control.
                               HWND app = open_child(hub, IDC_CONFIG_APP, STN_CLICKED);
                               // An assertion inside the driver's function leaves that function
                               // and not the test, so the checks after run_driven still run.
                               ASSERT_NE(app, nullptr);
                               seen.npki = is_checked(app, IDC_APP_NPKI);
                               seen.ntCa = is_checked(app, IDC_APP_NTCA);
                               save_picture(app, "config_app_page.bmp");
                               // These two presses account for COMMON_PKITYPE=GPKI and
                               // COMMON_ISNTCA=1 in the file; the box was clear when the page
                               // opened, so one press sets it.
                               press(app, IDC_APP_GPKI);
                               press(app, IDC_APP_NTCA);
                               click(app, IDOK);
                               ASSERT_TRUE(wait_until_gone(app));

                               // A cancelled page changes nothing.
                               HWND cancelled = open_child(hub, IDC_CONFIG_APP, STN_CLICKED);
                               // If this cancelled choice were kept, the GPKI line would be
                               // missing from the file at the end.
                               press(cancelled, IDC_APP_PPKI);
                               click(cancelled, IDCANCEL);
                               ASSERT_TRUE(wait_until_gone(cancelled));

                               HWND cmp = open_child(hub, IDC_CONFIG_CMP, STN_CLICKED);
                               // The stored values and limits are read before new text is set, so
                               // they show what the page loaded.
                               seen.caIp = item_text(cmp, IDC_CMP_CAIP);
                               seen.caPort = item_text(cmp, IDC_CMP_CAPORT);
                               seen.hostLimit = edit_limit(cmp, IDC_CMP_CAIP);
                               seen.kmDnLimit = edit_limit(cmp, IDC_CMP_KMCERTDN);
                               save_picture(cmp, "config_cmp_page.bmp");
                               set_item_text(cmp, IDC_CMP_CAIP, "ca.example.kr");
                               // Letters after the digits are dropped: "12ab" ends up in the file
                               // as CMP_CMPPORT=12.
                               set_item_text(cmp, IDC_CMP_CAPORT, "12ab");
                               click(cmp, IDOK);
                               ASSERT_TRUE(wait_until_gone(cmp));

                               HWND pkcs = open_child(hub, IDC_CONFIG_PKCS, STN_CLICKED);
                               seen.cipher = combo_text(pkcs, IDC_PKCS_CIPHER);
                               seen.ciphers = combo_entries(pkcs, IDC_PKCS_CIPHER);
                               save_picture(pkcs, "config_pkcs_page.bmp");
                               press(pkcs, 399);  // OAEP
                               // Index 2 in the list SEED, 3DES, RC2, DES is RC2, the name
                               // expected in the file.
                               choose(pkcs, IDC_PKCS_CIPHER, 2);
                               click(pkcs, IDOK);
                               ASSERT_TRUE(wait_until_gone(pkcs));

                               HWND cv = open_child(hub, IDC_CONFIG_CV, STN_CLICKED);
                               seen.crlMethod = is_checked(cv, IDC_CV_METHOD_CRL);
                               seen.crlControls = item_enabled(cv, IDC_CV_CRL_FULL);
                               seen.ocspButton = item_enabled(cv, IDC_CV_OCSP_SETTINGS);
                               save_picture(cv, "config_cv_page.bmp");
                               // The CRL option has to be pressed before the OCSP method, because
                               // choosing OCSP disables the CRL controls. The option is still
                               // saved: the file must hold CRL_CHECK_NONE beside CRLCHECK_OCSP.
                               press(cv, IDC_CV_CRL_NONE);
                               press(cv, IDC_CV_METHOD_OCSP);
                               // Read while the page is still open, to show that the controls
                               // follow the method at once and not after OK.
                               seen.crlControlsAfterOcsp = item_enabled(cv, IDC_CV_CRL_FULL);
                               seen.ocspButtonAfterOcsp = item_enabled(cv, IDC_CV_OCSP_SETTINGS);
                               set_item_text(cv, IDC_CV_ARLDN, "cn=arl,o=Travo,c=KR");
                               click(cv, IDOK);
                               ASSERT_TRUE(wait_until_gone(cv));
                               // The hub's own OK is needed as well: accepted pages are dropped if
                               // the hub is cancelled, as the next test shows.
                               click(hub, IDOK);
                             });
  EXPECT_EQ(end, 0);
  EXPECT_TRUE(seen.npki);
  EXPECT_FALSE(seen.ntCa);
  EXPECT_EQ(seen.caIp, "127.0.0.1");
  EXPECT_EQ(seen.caPort, "4829");
  EXPECT_EQ(seen.hostLimit, 127);
  EXPECT_EQ(seen.kmDnLimit, 255);
  EXPECT_EQ(seen.cipher, "SEED");
  EXPECT_EQ(seen.ciphers, (std::vector<std::string>{"SEED", "3DES", "RC2", "DES"}));
  EXPECT_TRUE(seen.crlMethod);
  EXPECT_TRUE(seen.crlControls);
  EXPECT_FALSE(seen.ocspButton);
  EXPECT_FALSE(seen.crlControlsAfterOcsp);
  EXPECT_TRUE(seen.ocspButtonAfterOcsp);

  const std::string ini = read_file(std::string(kFolder) + "AxMOVRA.ini");
  // Each expected line includes its line end, so a longer value does not match: "CMP_CMPPORT=12"
  // followed by more digits or letters would fail.
  for (const char* line :
       {"COMMON_PKITYPE=GPKI\r\n", "COMMON_ISNTCA=1\r\n", "CMP_CAIP=ca.example.kr\r\n",
        "CMP_CMPPORT=12\r\n", "PKCS_SIGN_ISENCOAEP=1\r\n", "PKCS_ENC_ALGORITHM=RC2\r\n",
        "CV_VALIDATIONMETHOD=CRLCHECK_OCSP\r\n", "CV_CRL_CHECKOP=CRL_CHECK_NONE\r\n",
        "CV_ARLDN=cn=arl,o=Travo,c=KR\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;
}

// The page is accepted and the hub is cancelled, which must leave both the file and the loaded
// settings as they were.
TEST_F(SettingsDialogs, CancelInTheHubDiscardsThePages) {
  const std::string before = read_file(std::string(kFolder) + "AxMOVRA.ini");
  const int end = run_driven([&] { return AxSetCommonInfo(&c_); },
                             [&](HWND hub) {
                               HWND app = open_child(hub, IDC_CONFIG_APP, STN_CLICKED);
                               press(app, IDC_APP_PPKI);
                               click(app, IDOK);
                               ASSERT_TRUE(wait_until_gone(app));
                               click(hub, IDCANCEL);
                             });
  EXPECT_EQ(end, -1);
  // The cancel is reported twice, as the return value and in the control's lastError.
  EXPECT_EQ(c_.lastError, -1);
  EXPECT_EQ(read_file(std::string(kFolder) + "AxMOVRA.ini"), before);
  // The file alone would not prove the point, since PPKI could still have remained in the loaded
  // record.
  EXPECT_STREQ(T_GetConfigInfo(ctx_)->COMMON_PKITYPE, "NPKI");
}

TEST_F(SettingsDialogs, StoredNeatIsShownAndKept) {
  // Set in the loaded record after the start, so the page meets a cipher that is not among the
  // four it lists by default.
  T_GetConfigInfo(ctx_)->PKCS_ENC_ALGORITHM = 15;
  std::string shown;
  const int end = run_driven([&] { return AxSetCommonInfo(&c_); },
                             [&](HWND hub) {
                               HWND pkcs = open_child(hub, IDC_CONFIG_PKCS, STN_CLICKED);
                               shown = combo_text(pkcs, IDC_PKCS_CIPHER);
                               // The page is accepted with the cipher untouched. The value 15 must
                               // come back unchanged and not be replaced by one of the usual four
                               // or by a list index.
                               click(pkcs, IDOK);
                               ASSERT_TRUE(wait_until_gone(pkcs));
                               click(hub, IDOK);
                             });
  EXPECT_EQ(end, 0);
  EXPECT_EQ(shown, "NEAT");
  EXPECT_EQ(T_GetConfigInfo(ctx_)->PKCS_ENC_ALGORITHM, 15);
}

// Collected on the driver thread and checked afterwards. The flags start at the opposite of the
// expected values here too.
struct OcspSeen {
  std::string method, signing, protocol, httpMethod, yessign;
  bool defaultEdits = true, defaultEditsAfterYes = false;
  std::vector<std::string> cas;
  std::string firstIp;
  LRESULT ipLimit = 0;
  bool addStayedOpen = false;
  std::string deleteTitle;
  bool deleteEditsEnabled = true;
};

// Runs the OCSP dialog directly instead of through the validation page. It edits one entry, adds
// one and cancels a deletion, then compares the whole saved file with a prepared one.
TEST_F(SettingsDialogs, OcspSettingsEditAndSaveTheFile) {
  const std::string path = std::string(kFolder) + "OCSP.conf";
  const std::string input = read_file(tk_test::data_path("control/ocsp/input.conf"));
  // The input is kept in a variable as well, because the backup file is compared with it at the
  // end.
  write_file(path, input);
  OcspSeen seen;
  dialogs::COcspConfigDlg dialog(ctx_);
  const int end = run_driven([&] { return static_cast<int>(dialog.run(IDD_OCSP_CONFIG)); },
                             [&](HWND d) {
                               seen.method = combo_text(d, IDC_OCSP_METHOD);
                               seen.signing = combo_text(d, IDC_OCSP_SIGNING);
                               seen.protocol = combo_text(d, IDC_OCSP_PROTOCOL);
                               seen.httpMethod = combo_text(d, IDC_OCSP_HTTP_METHOD);
                               seen.yessign = combo_text(d, IDC_OCSP_YESSIGN);
                               seen.defaultEdits = item_enabled(d, IDC_OCSP_DEF_IP);
                               seen.cas = combo_entries(d, IDC_OCSP_CA);
                               // Read before any entry is chosen, so it belongs to the entry the
                               // dialog selects on opening. Its 96 characters fit within the
                               // field's limit of 99.
                               seen.firstIp = item_text(d, IDC_OCSP_IP);
                               seen.ipLimit = edit_limit(d, IDC_OCSP_IP);
                               save_picture(d, "ocsp_config_dialog.bmp");

                               choose(d, IDC_OCSP_CA, 0);  // "crosscert" sorts first
                               // The new address is for the entry chosen just before; with the two
                               // lines swapped it would be typed while another entry might be
                               // selected.
                               set_item_text(d, IDC_OCSP_IP, "10.0.0.9");

                               // An entry needs all four fields.
                               HWND add = open_child(d, IDC_OCSP_ADD);
                               ASSERT_NE(add, nullptr);
                               save_picture(add, "ocsp_server_dialog.bmp");
                               // With the name alone filled in, OK must show a message and keep
                               // the dialog open. The name stays in place, so the second try adds
                               // just the other three fields.
                               set_item_text(add, IDC_OCSP_NAME, "signkorea");
                               click(add, IDOK);
                               seen.addStayedOpen = IsWindow(add) != FALSE;
                               set_item_text(add, IDC_OCSP_IP, "ocsp.signkorea.example");
                               set_item_text(add, IDC_OCSP_PORT, "8443");
                               set_item_text(add, IDC_OCSP_LIST, "/");
                               click(add, IDOK);
                               ASSERT_TRUE(wait_until_gone(add));

                               // Deleting asks with the entry's values, read-only; this one is
                               // cancelled.
                               HWND del = open_child(d, IDC_OCSP_DELETE);
                               ASSERT_NE(del, nullptr);
                               seen.deleteTitle = window_text(del);
                               seen.deleteEditsEnabled = item_enabled(del, IDC_OCSP_IP);
                               click(del, IDCANCEL);
                               ASSERT_TRUE(wait_until_gone(del));

                               // Switching away from "NO" must enable the default server's fields,
                               // which were disabled on opening. The dialog learns of it through
                               // the notification that choose sends.
                               choose(d, IDC_OCSP_YESSIGN, 1);
                               seen.defaultEditsAfterYes = item_enabled(d, IDC_OCSP_DEF_IP);
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, AX_END_OK);
  EXPECT_EQ(seen.method, "OCSP");
  EXPECT_EQ(seen.signing, "FALSE");
  EXPECT_EQ(seen.protocol, "TCPIP");
  EXPECT_EQ(seen.httpMethod, "GET");
  EXPECT_EQ(seen.yessign, "NO");
  EXPECT_FALSE(seen.defaultEdits);
  EXPECT_TRUE(seen.defaultEditsAfterYes);
  EXPECT_EQ(seen.cas, (std::vector<std::string>{"crosscert", "yessign"}));
  EXPECT_EQ(seen.firstIp.size(), 96u) << "a long host is shown whole";
  EXPECT_EQ(seen.ipLimit, 99);
  EXPECT_TRUE(seen.addStayedOpen);
  // One box in all, from the incomplete entry; the question before a deletion is a dialog and is
  // not counted here.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("입력값이 없습니다."));
  EXPECT_EQ(ui_.boxes[0].caption, cp949("입력값이 없거나, 올바르지 않습니다."));
  EXPECT_EQ(seen.deleteTitle, cp949("서버 리스트 삭제"));
  EXPECT_FALSE(seen.deleteEditsEnabled);
  EXPECT_EQ(read_file(path), read_file(tk_test::data_path("control/ocsp/edited.conf")));
  // The backup must hold the exact contents from before the save.
  EXPECT_EQ(read_file(path + ".bak"), input);
}

// Sets up one case of each outcome: a CA server that accepts, an LDAP server with no address, and
// a root-CA LDAP server that refuses.
TEST_F(SettingsDialogs, ConnectionCheckListsTheOutcome) {
  // Kept alive until the test ends, so that the CA connection has something to reach.
  const plat::Listener open = plat::Listener::open_loopback();
  uint16_t closed = 0;
  {
    // Finds a port on which nothing listens: the system assigns one, and the listener gives it up
    // when this block ends. The number is kept for the connection that has to fail.
    const plat::Listener gone = plat::Listener::open_loopback();
    closed = gone.port();
  }
  T_CONFIG_COMMON* rec = T_GetConfigInfo(ctx_);
  rec->CMP_CMPPORT = open.port();
  // An empty address must give the "no information" line and no connection attempt.
  rec->CMP_DSIP[0] = '\0';
  ctx_->certMgrCtx->caInfo->rootCa->dsPort = closed;
  std::vector<std::string> lines;
  bool startEnabled = false;
  const int end = run_driven([&] { return AxCheckFirewall(&c_); },
                             [&](HWND d) {
                               // The results are read straight after this click, so the check has
                               // to be finished by the time click returns.
                               click(d, IDC_CHECK_START);
                               HWND list = GetDlgItem(d, IDC_CHECK_RESULTS);
                               const auto n = SendMessageA(list, LB_GETCOUNT, 0, 0);
                               for (LRESULT i = 0; i < n; ++i) {
                                 char text[256] = {};
                                 SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                              reinterpret_cast<LPARAM>(text));
                                 lines.emplace_back(text);
                               }
                               // Read after the check has run, so it shows that the Start button
                               // can be used again.
                               startEnabled = item_enabled(d, IDC_CHECK_START);
                               save_picture(d, "firewall_check_dialog.bmp");
                               click(d, IDOK);
                             });
  EXPECT_EQ(end, 0);
  EXPECT_TRUE(startEnabled);
  // The whole list is compared, blank rows included. The server without an address has no start
  // line, just its message, and two blank rows follow it. The port numbers are put in at run time
  // because the system chooses them.
  const std::vector<std::string> expected = {
      " ",
      cp949(" 검사시작 ..."),
      " ",
      cp949(" CA 서버 접속(127.0.0.1:" + std::to_string(open.port()) + ") 시작 ..."),
      cp949(" CA 서버 접속에 성공했습니다."),
      " ",
      cp949(" LDAP 서버 정보가 없습니다...."),
      " ",
      " ",
      cp949(" RootCA LDAP 서버 접속(127.0.0.1:" + std::to_string(closed) + ") 시작 ..."),
      cp949(" RootCA LDAP 서버 접속에 실패했습니다."),
      " ",
      cp949(" 검사종료 ..."),
  };
  EXPECT_EQ(lines, expected);
}

// otherHost and otherHostReadOnly hold the host field after the second CA entry has been chosen;
// host is its text on opening.
struct CrlSeen {
  std::vector<std::string> cas;
  std::string selected, host, port;
  bool dnEnabled = false;
  std::string otherHost;
  bool otherHostReadOnly = true;
  bool stayedOpen = false;
  std::string status;
};

// The arguments are empty and the port is 0, yet the dialog opens with a host and port 389 for the
// CA it has selected.
TEST_F(SettingsDialogs, CrlImportChoicesAndFetch) {
  CrlSeen seen;
  const int end =
      run_driven([&] { return AxSearchCrlFromDs(&c_, "", 0, "", ""); },
                 [&](HWND d) {
                   seen.cas = combo_entries(d, IDC_CRL_CA);
                   seen.selected = combo_text(d, IDC_CRL_CA);
                   seen.host = item_text(d, IDC_CRL_HOST);
                   seen.port = item_text(d, IDC_CRL_PORT);
                   seen.dnEnabled = item_enabled(d, IDC_CRL_DPDN);
                   save_picture(d, "crl_import_dialog.bmp");
                   // Entry 1 is "기타", which clears the host and makes the field editable, so that
                   // the driver can type an address of its own below.
                   choose(d, IDC_CRL_CA, 1);
                   seen.otherHost = item_text(d, IDC_CRL_HOST);
                   // A read-only edit is still enabled, so item_enabled could not tell the
                   // difference; the style bit is tested instead.
                   seen.otherHostReadOnly =
                       (GetWindowLongA(GetDlgItem(d, IDC_CRL_HOST), GWL_STYLE) & ES_READONLY) != 0;
                   click(d, IDOK);  // no distribution point yet
                   // The host is empty as well at this click, but the first box asks for the DPDN,
                   // so that is the message the user gets first.
                   seen.stayedOpen = IsWindow(d) != FALSE;
                   set_item_text(d, IDC_CRL_HOST, "127.0.0.1");
                   set_item_text(d, IDC_CRL_PORT, "1");
                   set_item_text(d, IDC_CRL_DPDN, "cn=dp1p1,ou=dp,o=yessign,c=KR");
                   set_item_text(d, IDC_CRL_FILE, "C:\\crl_import_test.crl");
                   click(d, IDOK);  // nothing listens on port 1
                   // Read straight after the click, so the failed fetch must already have left its
                   // message in the status field.
                   seen.status = item_text(d, IDC_CRL_STATUS);
                   // A failed fetch leaves the dialog open, so it has to be cancelled here, and
                   // the call then ends with -1.
                   click(d, IDCANCEL);
                 });
  EXPECT_EQ(end, -1);
  EXPECT_EQ(seen.cas, (std::vector<std::string>{cp949("Travo Test CA[사설]"), cp949("기타")}));
  EXPECT_EQ(seen.selected, cp949("Travo Test CA[사설]"));
  EXPECT_EQ(seen.host, "127.0.0.1");
  EXPECT_EQ(seen.port, "389");
  EXPECT_TRUE(seen.dnEnabled);
  EXPECT_EQ(seen.otherHost, "");
  EXPECT_FALSE(seen.otherHostReadOnly);
  EXPECT_TRUE(seen.stayedOpen);
  // At least one and not exactly one, since the failed fetch may show a box too; the first is the
  // one checked.
  ASSERT_GE(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("인증서폐지목록(CRL) DPDN을 입력 하십시오."));
  // The wording of the failure is left open: some text must be shown, and it must not be the
  // message for a completed import.
  EXPECT_FALSE(seen.status.empty());
  EXPECT_NE(seen.status, cp949("인증서폐지목록 가져오기를 완료했습니다."));
}

}  // namespace
