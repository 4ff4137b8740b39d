#include "control/dialogs/cert_issue_dialogs.h"

#include <cstring>

#include "control/issue/issue_ids.h"
#include "control/media/media_ids.h"
#include "plat/secure.h"

namespace dialogs {
namespace {

struct MediumButton {
  int button;
  int subKind;
};
constexpr MediumButton kMediumButtons[] = {
    {IDC_CHOICE_HARDDISK, AX_SUBKIND_HARDDISK}, {IDC_CHOICE_REMOVABLE, AX_SUBKIND_REMOVABLE},
    {IDC_CHOICE_SMARTCARD, AX_SUBKIND_SMARTCARD}, {IDC_CHOICE_USBTOKEN, AX_SUBKIND_USBTOKEN},
    {IDC_CHOICE_TOKEN, AX_SUBKIND_TOKEN},
};

constexpr int kReasonButtons[] = {IDC_REASON_KEY_COMPROMISE, IDC_REASON_AFFILIATION,
                                  IDC_REASON_CESSATION};

int end_code(INT_PTR code) { return code == -1 ? AX_END_CANCEL : static_cast<int>(code); }

}  // namespace

void CIssueCodeDlg::on_init() {
  SetWindowTextA(window(), AxIssueCodeTitle(run_.mode));
  for (const int id : {IDC_ISSUE_REFERENCE, IDC_ISSUE_AUTH_CODE}) limit(id, AX_ISSUE_CODE_MAX);
  // The codes a page passed, for the user to confirm.
  set_text(IDC_ISSUE_REFERENCE, run_.referenceNumber);
  set_text(IDC_ISSUE_AUTH_CODE, run_.authCode);
  SetFocus(item(IDC_ISSUE_REFERENCE));
}

bool CIssueCodeDlg::on_command(int id, int) {
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  if (id != IDOK) return false;
  char reference[AX_ISSUE_CODE_MAX + 1] = {};
  char authCode[AX_ISSUE_CODE_MAX + 1] = {};
  const plat::WipeOnExit wipeReference(reference, sizeof reference);
  const plat::WipeOnExit wipeCode(authCode, sizeof authCode);
  read_secret(IDC_ISSUE_REFERENCE, reference, sizeof reference);
  read_secret(IDC_ISSUE_AUTH_CODE, authCode, sizeof authCode);
  AxIssueCodeConfirm(run_, reference, authCode);
  end(AX_END_OK);
  return true;
}

void CMediaSelectDlg::on_init() {
  AxInitMediaChoice(&choice_);
  set_text(IDC_CHOICE_PROMPT, choice_.prompt.c_str());
  for (const int id : choice_.disabled) enable(id, false);
  if (choice_.preselected != 0) {
    CheckRadioButton(window(), IDC_CHOICE_HARDDISK, IDC_CHOICE_TOKEN, choice_.preselected);
    subKind_ = choice_.chosenSubKind;
  }
}

bool CMediaSelectDlg::on_command(int id, int notification) {
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  if (id == IDOK) {
    if (choice_.ctx != nullptr && AxCheckMediaReady(&choice_, subKind_) == 0) end(AX_END_OK);
    return true;
  }
  for (const MediumButton& b : kMediumButtons) {
    if (b.button != id || notification != BN_CLICKED) continue;
    subKind_ = b.subKind;
    return true;
  }
  return false;
}

void CNewPasswordDlg::on_init() {
  const AxNewPasswordLayout layout = AxNewPasswordStart(run_);
  set_text(IDC_NEWPW_RULE, layout.rule.c_str());
  if (layout.pinLabel != nullptr) set_text(IDC_NEWPW_PIN_LABEL, layout.pinLabel);
  show(IDC_NEWPW_PIN_LABEL, layout.pinShown);
  show(IDC_NEWPW_PIN, layout.pinShown);
  limit(IDC_NEWPW_PIN, AX_NEW_PIN_EDIT_MAX);
  for (const int id : {IDC_NEWPW_PASSWORD, IDC_NEWPW_REPEAT}) {
    limit(id, AX_PASSWORD_MAX);
    clear_secret(id);
  }
  SetFocus(item(layout.pinShown ? IDC_NEWPW_PIN : IDC_NEWPW_PASSWORD));
}

bool CNewPasswordDlg::on_command(int id, int) {
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  if (id != IDOK) return false;
  char pin[AX_NEW_PIN_SIZE] = {};
  char password[AX_PASSWORD_MAX + 1] = {};
  char repeated[AX_PASSWORD_MAX + 1] = {};
  const plat::WipeOnExit wipePin(pin, sizeof pin);
  const plat::WipeOnExit wipePassword(password, sizeof password);
  const plat::WipeOnExit wipeRepeated(repeated, sizeof repeated);
  read_secret(IDC_NEWPW_PIN, pin, sizeof pin);
  read_secret(IDC_NEWPW_PASSWORD, password, sizeof password);
  read_secret(IDC_NEWPW_REPEAT, repeated, sizeof repeated);
  const AxNewPasswordVerdict verdict = AxNewPasswordConfirm(run_, pin, password, repeated);
  if (verdict.clearPassword) clear_secret(IDC_NEWPW_PASSWORD);
  if (verdict.accepted) end(AX_END_OK);
  return true;
}

void CRevokeReasonDlg::on_init() {
  CheckRadioButton(window(), IDC_REASON_KEY_COMPROMISE, IDC_REASON_CESSATION,
                   IDC_REASON_KEY_COMPROMISE);
}

bool CRevokeReasonDlg::on_command(int id, int) {
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  if (id != IDOK) return false;
  int checked = 0;
  for (const int button : kReasonButtons)
    if (IsDlgButtonChecked(window(), button) == BST_CHECKED) checked = button;
  std::strncpy(run_.reason, AxRevokeReasonOf(checked), sizeof run_.reason - 1);
  end(AX_END_OK);
  return true;
}

namespace {

class Win32IssueDialogs final : public AxIssueDialogs {
 public:
  int issue_code(AxIssueCodeRun& run) override {
    CIssueCodeDlg dialog(run);
    return end_code(dialog.run(IDD_ISSUE_CODE));
  }
  int media_select(AxMediaChoice& choice) override { return run_media_select(choice); }
  int new_password(AxNewPasswordRun& run) override {
    CNewPasswordDlg dialog(run);
    return end_code(dialog.run(IDD_NEW_PASSWORD));
  }
  int revoke_reason(AxRevokeReasonRun& run) override {
    CRevokeReasonDlg dialog(run);
    return end_code(dialog.run(IDD_REVOKE_REASON));
  }
};

Win32IssueDialogs win32_issue_dialogs;

}  // namespace

int run_media_select(AxMediaChoice& choice) {
  CMediaSelectDlg dialog(choice);
  return end_code(dialog.run(IDD_MEDIA_SELECT));
}

void install_issue_dialogs() { AxInstallIssueDialogs(&win32_issue_dialogs); }

}  // namespace dialogs
