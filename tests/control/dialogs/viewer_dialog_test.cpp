// The certificate viewer in a window of its own under Wine: the verdict,
// the general tab's names and dates, the details tab's rows and their
// texts, and the choice's view and verify buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "cert_entries.h"
#include "control/dialogs/cert_viewer_dlg.h"
#include "control/dialogs/win32_dialogs.h"
#include "control/library_start.h"
#include "control/select/dialog_ids.h"
#include "control/select/dialog_seam.h"
#include "control/select/selection.h"
#include "control/verify/viewer_ids.h"
#include "control_fixture.h"
#include "dialog_driver.h"
#include "support/control_configuration.h"
#include "support/test_paths.h"
#include "ui/scripted_ui.h"

namespace {

using namespace tk_test;

// Takes the name without folder or extension: "user01-sign" reads certs/user01-sign.der of the
// test PKI, as raw DER bytes in a string.
std::string certificate(const std::string& name) {
  return read_bytes(data_path("pki") + "/certs/" + name + ".der");
}

// The dialogs are installed once for the suite, while each test checks for itself that the toolkit
// is up. show() opens the viewer and hands its window to a callback, which must close it, since
// show() returns the dialog's result.
class ViewerDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dialogs::install_win32_dialogs(GetModuleHandleA(nullptr));
    tk_test::install_control_configuration(TK_CONFIG_DEFAULTS_DIR);
  }
  static void TearDownTestSuite() {
    // Both hooks are taken out before the toolkit ends, so that suites running later in this
    // process do not find these dialogs installed.
    AxInstallDialogs(nullptr);
    AxInstallViewerWindow(nullptr);
    AxMOVRATerm();
  }
  // A fatal failure in SetUp keeps the test body from running, so show() is not reached without a
  // started toolkit.
  void SetUp() override { ASSERT_NE(AxStartOnce(), nullptr); }

  // Shows the viewer of a certificate with a verdict.
  int show(const std::string& name, int verdict, const std::string& text,
           const std::function<void(HWND)>& drive) {
    // The run holds a pointer to cert_, which points into der_. Both are members so that they
    // outlive the window, and the next call to show() replaces them together.
    der_ = certificate(name);
    cert_ = CSSM_DATA{static_cast<uint32_t>(der_.size()), reinterpret_cast<uint8_t*>(der_.data())};
    AxViewerRun run;
    run.ctx = AxToolkitContext();
    run.cert = &cert_;
    run.item = 3;
    run.storeClass = 1;
    run.verdict = verdict;
    run.verdictText = text;
    // The first callable opens the dialog and gives the result; the second works on the window
    // while it is open.
    return run_driven([&] { return dialogs::show_cert_viewer(run); }, drive);
  }
  // TCM_SETCURSEL moves the selection without telling the parent, so the TCN_SELCHANGE a user's
  // click would cause is sent by hand. Without it the dialog would not learn that the page
  // changed.
  static void choose_tab(HWND d, int index) {
    HWND tab = GetDlgItem(d, IDC_VIEWER_TAB);
    SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR note{tab, IDC_VIEWER_TAB, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(d, WM_NOTIFY, IDC_VIEWER_TAB, reinterpret_cast<LPARAM>(&note));
  }

  ui::ScriptedUi ui_;
  std::string der_;
  CSSM_DATA cert_{};
};

TEST_F(ViewerDialog, GeneralTabShowsTheVerdictAndNames) {
  // Filled while the window exists and checked after it has closed. listVisible starts as true, so
  // a callback that never ran would fail the check for a hidden list.
  struct Seen {
    std::string title, verdict, subject, issuer, from, to, notice;
    bool moreInfo = false, listVisible = true;
  };
  // Three ways to the verdict text: verdict 0 gives the fixed sentence for a valid certificate,
  // verdict 1 shows the text of the run unchanged with its line breaks, and verdict 1 without a
  // text falls back to the sentence about missing information.
  const struct {
    const char* cert;
    int verdict;
    std::string text;
    std::string shown;
    bool moreInfo;
  } cases[] = {
      {"user01-sign", 0, "", cp949("올바른 인증서 입니다."), true},
      {"user04-sign", 1, "revoked \r\n\r\nwhen", "revoked \r\n\r\nwhen", true},
      {"npki-root", 1, "", cp949("정보가 부족하므로 이 인증서를 확인할 수 없습니다."), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    Seen seen;
    const int end = show(c.cert, c.verdict, c.text, [&](HWND d) {
      seen.title = window_text(d);
      seen.verdict = item_text(d, IDC_VERDICT_TEXT);
      seen.subject = item_text(d, IDC_SUBJECT_NAME);
      seen.issuer = item_text(d, IDC_ISSUER_NAME);
      seen.from = item_text(d, IDC_VALID_FROM);
      seen.to = item_text(d, IDC_VALID_TO);
      seen.notice = item_text(d, IDC_USER_NOTICE);
      seen.moreInfo = item_enabled(d, IDC_MORE_INFO);
      seen.listVisible = item_visible(d, IDC_DETAILS_LIST);
      // One picture is enough: the file name is fixed, so a picture from each case would overwrite
      // the one before.
      if (std::string(c.cert) == "user04-sign") save_picture(d, "cert_viewer_general.bmp");
      click(d, IDOK);
    });
    EXPECT_EQ(end, 1);
    EXPECT_EQ(seen.title, cp949("인증서"));
    EXPECT_EQ(seen.verdict, c.shown);
    EXPECT_EQ(seen.moreInfo, c.moreInfo) << "enabled only with a CPS address";
    EXPECT_FALSE(seen.listVisible);
    // Ten characters fit a date alone, such as 2040-01-01, but not a date with a time. Checking
    // the length keeps the test free of the certificates' actual dates.
    EXPECT_EQ(seen.from.size(), 10u) << seen.from;
    EXPECT_EQ(seen.to.size(), 10u) << seen.to;
    // The root is self-signed, so subject and issuer are the same name. The two user certificates
    // share the test CA as their issuer and must also show a notice.
    if (std::string(c.cert) == "npki-root") {
      EXPECT_EQ(seen.subject, "Test RootCA 1");
      EXPECT_EQ(seen.issuer, "Test RootCA 1");
    } else {
      EXPECT_EQ(seen.issuer, "yessignCA Test Class 1");
      EXPECT_FALSE(seen.notice.empty());
    }
  }
}

TEST_F(ViewerDialog, DetailsTabListsTheFieldsWithTheirTexts) {
  std::vector<std::string> fields;
  std::string policyDetail, serialDetail;
  bool generalHidden = false, moreInfoHidden = false;
  std::string backOnGeneral;
  const int end = show("user01-sign", 0, "", [&](HWND d) {
    choose_tab(d, 1);
    HWND list = GetDlgItem(d, IDC_DETAILS_LIST);
    // The rows are counted in the control itself, and their labels are collected first so that the
    // loop below can look rows up by label.
    const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) fields.push_back(list_text(list, r, 0));
    generalHidden = !item_visible(d, IDC_VERDICT_TEXT);
    moreInfoHidden = !item_visible(d, IDC_MORE_INFO);
    // Unlike the tab control, a list view reports a state change to its parent even when a message
    // caused it. SendMessage returns after that, so the detail text can be read at once.
    const auto select = [&](int row) {
      LVITEMA state{};
      state.stateMask = LVIS_SELECTED;
      state.state = LVIS_SELECTED;
      SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&state));
    };
    // Rows are found by label, not by number, so the test does not depend on where the policy
    // stands among the extensions.
    for (int r = 0; r < rows; ++r) {
      if (fields[static_cast<std::size_t>(r)] == cp949("일련 번호")) {
        select(r);
        serialDetail = item_text(d, IDC_DETAIL_TEXT);
      }
      if (fields[static_cast<std::size_t>(r)] == cp949("인증서 정책")) {
        select(r);
        policyDetail = item_text(d, IDC_DETAIL_TEXT);
      }
    }
    save_picture(d, "cert_viewer_details.bmp");
    choose_tab(d, 0);
    backOnGeneral = item_text(d, IDC_VERDICT_TEXT);
    click(d, IDOK);
  });
  EXPECT_EQ(end, 1);
  // Fatal, because the index and back() calls below need a filled vector.
  ASSERT_GE(fields.size(), 10u);
  EXPECT_EQ(fields[0], cp949("버전 "));
  EXPECT_EQ(fields[1], cp949("일련 번호"));
  EXPECT_EQ(fields.back(), cp949("서명"));
  EXPECT_TRUE(generalHidden);
  EXPECT_TRUE(moreInfoHidden);
  // Eight serial bytes written as hex digits without separators, as in 1d2c7e49868a8b2c, make 16
  // characters.
  EXPECT_EQ(serialDetail.size(), 16u) << serialDetail;
  // rfind with position 0 tests for a prefix: the policy line and the start of the CPS line are
  // fixed, the rest of the address is left open.
  EXPECT_EQ(
      policyDetail.rfind(cp949("인증서 정책") + " = 1.2.410.200005.1.1.1\r\nCPS = http://", 0), 0u)
      << policyDetail;
  EXPECT_EQ(backOnGeneral, cp949("올바른 인증서 입니다."));
}

// The choice's verify button validates the selected row with the typed
// password; without a row both buttons ask for one.
int listed(T_CONTEXT*, int, int, T_MEDIA_NODE* medium, T_CERT_NODE** out) {
  *out = make_cert_list({{"lee", "cn=lee,o=yessign,c=KR", "C:\\NPKI\\lee", "1.2.410.200004.5.2.1.2",
                          "2040-01-01 00:00:00"}},
                        medium);
  return 0;
}

TEST_F(ViewerDialog, ChoiceButtonsViewAndVerify) {
  AxSelectionServices s;
  s.listCerts = listed;
  AxSetSelectionServices(s);
  AxControl c;
  AxCertSelectRun run;
  // Goes through the installed dialog table, as the control does, and not straight to the window's
  // function.
  const int end =
      run_driven([&] { return AxCurrentDialogs().cert_select(&c, run); },
                 [&](HWND d) {
                   // Four clicks give three boxes: verify with a row reports its failure, view
                   // with a row adds no box, and the two clicks without a row each ask for a
                   // selection.
                   set_item_text(d, IDC_SELECT_PASSWORD, "typed");
                   click(d, IDC_CERT_VERIFY);
                   click(d, IDC_CERT_VIEW);
                   // Index -1 addresses all items at once; state 0 under the LVIS_SELECTED mask
                   // clears the selection.
                   ListView_SetItemState(GetDlgItem(d, IDC_CERT_LIST), -1, 0, LVIS_SELECTED);
                   click(d, IDC_CERT_VERIFY);
                   click(d, IDC_CERT_VIEW);
                   click(d, IDCANCEL);
                 });
  // Put back before the checks, since a failing ASSERT leaves the function and the stub list would
  // stay for later tests.
  AxSetSelectionServices(AxDefaultSelectionServices());
  EXPECT_EQ(end, AX_END_CANCEL);
  // The set of the row has no certificate file here: the validation fails
  // with the storage layer's message, and the viewer is not shown.
  ASSERT_EQ(ui_.boxes.size(), 3u);
  EXPECT_EQ(ui_.boxes[0].caption, cp949("인증서 관리"));
  // The mask 0xf0 cuts out the icon bits of the message box flags, and 0x30 is the warning icon.
  EXPECT_EQ(ui_.boxes[0].flags & 0xf0u, 0x30u);
  EXPECT_FALSE(ui_.boxes[0].text.empty());
  for (int i : {1, 2}) {
    EXPECT_EQ(ui_.boxes[static_cast<std::size_t>(i)].text,
              cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오."));
  }
}

}  // namespace
