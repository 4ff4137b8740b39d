/*
 * Prompts for a password or PIN and changes either one. The run object's mode selects the layout,
 * and typed secrets go into buffers that the caller owns. From a PIN prompt the user can open the
 * change dialog, whose new PIN is then put back into the prompt.
 */
#include "control/dialogs/password_dialogs.h"

#include <cstring>

#include "control/library_start.h"
#include "control/message_box.h"
#include "control/select/dialog_ids.h"
#include "control/select/password_forms.h"
#include "control/select/select_texts.h"
#include "control/texts.h"
#include "plat/secure.h"

namespace dialogs {

void CPasswordDlg::on_init() {
  const AxPromptLayout layout = AxPromptLayoutFor(run_.mode);
  // A null prompt or title keeps the text of the dialog template.
  if (layout.prompt != nullptr) set_text(IDC_PROMPT, layout.prompt);
  if (layout.title != nullptr) SetWindowTextA(window(), layout.title);
  show(IDC_PIN_EDIT, layout.pinEdit);
  show(IDC_PIN_CHANGE, layout.pinEdit);
  show(IDC_PASSWORD_EDIT, !layout.pinEdit);
  limit(visible_edit(), layout.limit);
  SetFocus(item(visible_edit()));
}

// The one place that decides which edit is in use, so focus, limit and reading agree.
int CPasswordDlg::visible_edit() const {
  return AxPromptLayoutFor(run_.mode).pinEdit ? IDC_PIN_EDIT : IDC_PASSWORD_EDIT;
}

bool CPasswordDlg::on_command(int id, int) {
  switch (id) {
    case IDOK:
      // The extra byte is for the null: a limit of 8 reads 8 characters into 9 bytes. run_.text
      // must be at least that large for every mode.
      read_secret(visible_edit(), run_.text, AxPromptLayoutFor(run_.mode).limit + 1);
      end(AX_END_OK);
      return true;
    case IDCANCEL:
      end(AX_END_CANCEL);
      return true;
    case IDC_PIN_CHANGE:
      change_pin();
      return true;
    default:
      return false;
  }
}

void CPasswordDlg::change_pin() {
  AxChangePasswordRun change;
  // Mode 1 is what pin_mode() tests for.
  change.mode = 1;
  read_secret(IDC_PIN_EDIT, change.oldPassword, AX_PIN_MAX + 1);
  CChangePasswordDlg dialog(change);
  if (dialog.run(IDD_CHANGE_PASSWORD) != AX_END_OK) return;
  const AxPinChangeResult result = AxChangeDevicePin(AxToolkitContext(), run_.mode, &run_.port,
                                                     change.oldPassword, change.newPassword);
  AxMessageBox(result.message.c_str(), kAxCaptionCertManagement, ui::kIconInformation);
  // Only a successful change replaces the PIN in the prompt. The user still has to press OK to
  // submit it.
  if (result.changed) set_text(IDC_PIN_EDIT, change.newPassword);
}

void CChangePasswordDlg::on_init() {
  if (pin_mode()) {
    SetWindowTextA(window(), kAxPinChangeTitle);
    set_text(IDC_OLD_LABEL, kAxOldPinLabel);
    set_text(IDC_NEW_LABEL, kAxNewPinLabel);
    set_text(IDC_REPEAT_LABEL, kAxRepeatPinLabel);
    // A PIN already typed in the prompt is carried over, so it need not be entered again.
    if (run_.oldPassword[0] != '\0') set_text(IDC_OLD_PASSWORD, run_.oldPassword);
  }
  set_text(IDC_RULE_TEXT,
           AxChangeRuleText(pin_mode(), run_.ruleSwitch, run_.ruleLevel, run_.minLength).c_str());
  for (int id : {IDC_OLD_PASSWORD, IDC_NEW_PASSWORD, IDC_REPEAT_PASSWORD})
    limit(id, AxChangeEditLimit(pin_mode()));
}

bool CChangePasswordDlg::on_command(int id, int) {
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  if (id != IDOK) return false;
  // Sized like newPassword, so both are cut at the same length and compare fairly.
  char repeated[sizeof run_.newPassword] = {};
  const plat::WipeOnExit wipe(repeated, sizeof repeated);
  // The old and new texts are stored in run_ before the check. After a warning followed by Cancel
  // they still hold the refused input, so a caller must look at the end code first.
  read_secret(IDC_OLD_PASSWORD, run_.oldPassword, sizeof run_.oldPassword);
  read_secret(IDC_NEW_PASSWORD, run_.newPassword, sizeof run_.newPassword);
  read_secret(IDC_REPEAT_PASSWORD, repeated, sizeof repeated);
  const std::string warning =
      AxCheckNewPassword(run_.oldPassword, run_.newPassword, repeated, pin_mode(), run_.minLength);
  if (!warning.empty()) {
    AxMessageBox(warning.c_str(), kAxCaptionCertManagement, ui::kIconExclamation);
    return true;
  }
  end(AX_END_OK);
  return true;
}

}  // namespace dialogs
