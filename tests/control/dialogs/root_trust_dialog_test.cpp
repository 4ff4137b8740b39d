// The root-CA trust dialog (117) in a window of its own under Wine: the
// instruction and the certificate's fields as the view gives them, and
// its two answers. The web-site button is not clicked (no browser here).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "control/dialogs/win32_dialogs.h"
#include "control/roottrust/root_trust.h"
#include "control/roottrust/root_trust_ids.h"
#include "control_fixture.h"
#include "dialog_driver.h"

namespace {

using namespace tk_test;

// The dialog takes its contents from the view passed to run, so this suite installs the windows
// and starts no toolkit.
class RootTrustDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dialogs::install_win32_dialogs(GetModuleHandleA(nullptr)); }
  static void TearDownTestSuite() { AxInstallRootTrustDialog(nullptr); }

  // Subject and issuer are equal, as in a self-signed root. The fields are fixed arrays, so each
  // copy is bounded by the field's own size and ends in a null. The fingerprint is ten groups of
  // four hex digits, 20 bytes, with a space after the last group too; the test expects that space
  // in the window as well.
  static AxRootTrustView sample() {
    AxRootTrustView v;
    std::snprintf(v.subject, sizeof v.subject, "%s", "cn=Test RootCA 1,o=KISA,c=KR");
    std::snprintf(v.issuer, sizeof v.issuer, "%s", "cn=Test RootCA 1,o=KISA,c=KR");
    std::snprintf(v.notBefore, sizeof v.notBefore, "%s", "2025-01-01 09:00:00");
    std::snprintf(v.notAfter, sizeof v.notAfter, "%s", "2045-01-01 09:00:00");
    std::snprintf(v.serial, sizeof v.serial, "%s", "1C4612CBBD452A3D");
    std::snprintf(v.fingerprint, sizeof v.fingerprint, "%s",
                  "B5F7 BFFF 6AA6 5C29 A6AC F7A5 0018 5436 72CF AE93 ");
    return v;
  }
};

TEST_F(RootTrustDialog, ShowsTheCertificateAndEndsWithTheAnswer) {
  const AxRootTrustView view = sample();
  // The texts are copied into strings while the window exists, because the controls are gone once
  // an answer closes it. The checks then run after run_driven has returned.
  struct Seen {
    std::string title, instruction, subject, issuer, from, to, serial, fingerprint, web, yes, no;
  } seen;
  // The first function opens the dialog and gives its answer; the second works the window.
  const int yes = run_driven([&] { return AxCurrentRootTrustDialog().run(view); },
                             [&](HWND d) {
                               seen.title = window_text(d);
                               seen.instruction = item_text(d, IDC_ROOT_INSTRUCTION);
                               seen.subject = item_text(d, IDC_ROOT_SUBJECT);
                               seen.issuer = item_text(d, IDC_ROOT_ISSUER);
                               seen.from = item_text(d, IDC_ROOT_NOT_BEFORE);
                               seen.to = item_text(d, IDC_ROOT_NOT_AFTER);
                               seen.serial = item_text(d, IDC_ROOT_SERIAL);
                               seen.fingerprint = item_text(d, IDC_ROOT_FINGERPRINT);
                               seen.web = item_text(d, IDC_ROOT_WEB_PAGE);
                               seen.yes = item_text(d, IDOK);
                               seen.no = item_text(d, IDCANCEL);
                               save_picture(d, "root_trust_dialog.bmp");
                               click(d, IDOK);
                             });
  EXPECT_EQ(yes, AX_ROOT_YES);
  EXPECT_EQ(seen.title, cp949("최상위인증기관 인증서 신뢰성 확인"));
  // Compared with the function that supplies the wording, so a new wording needs no change here.
  EXPECT_EQ(seen.instruction, AxRootTrustInstruction());
  // The left side is a std::string, so this compares the characters and not the addresses of the
  // arrays.
  EXPECT_EQ(seen.subject, view.subject);
  EXPECT_EQ(seen.issuer, view.issuer);
  EXPECT_EQ(seen.from, view.notBefore);
  EXPECT_EQ(seen.to, view.notAfter);
  EXPECT_EQ(seen.serial, view.serial);
  EXPECT_EQ(seen.fingerprint, view.fingerprint);
  EXPECT_EQ(seen.web, cp949("홈페이지 바로가기"));
  EXPECT_EQ(seen.yes, cp949("예"));
  EXPECT_EQ(seen.no, cp949("아니오"));

  // The same view is shown again for the other answer, since one run of the dialog can give just
  // one of the two.
  EXPECT_EQ(run_driven([&] { return AxCurrentRootTrustDialog().run(view); },
                       [&](HWND d) { click(d, IDCANCEL); }),
            AX_ROOT_NO);
}

}  // namespace
