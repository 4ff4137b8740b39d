// The dialogs of the certificate issue, update and revocation apart from
// their windows: what each shows at its start and decides on OK, and the
// seam through which the operations run them. The control library installs
// the windowed ones; tests install scripted ones; without any, every dialog
// answers cancel.
#pragma once

#include <cstddef>
#include <string>

#include "control/media/media_choice.h"
#include "control/select/dialog_seam.h"

// CIssueCodeDlg: the reference number and the authorisation code, at most
// 19 characters each.
inline constexpr std::size_t AX_ISSUE_CODE_MAX = 19;
inline constexpr int AX_ISSUE_MODE_ISSUE = 1;
inline constexpr int AX_ISSUE_MODE_RECOVERY = 2;

struct AxIssueCodeRun {
  int mode = AX_ISSUE_MODE_ISSUE;
  char referenceNumber[AX_ISSUE_CODE_MAX + 1] = {};
  char authCode[AX_ISSUE_CODE_MAX + 1] = {};
  ~AxIssueCodeRun();
};
// "인증서 발급", or "인증서 재발급" for a key recovery.
const char* AxIssueCodeTitle(int mode);
// Keeps both codes (cut to 19 characters; null counts as empty).
void AxIssueCodeConfirm(AxIssueCodeRun& run, const char* reference, const char* authCode);

// CNewPasswordDlg: the new set's password and, for device media, its PIN.
inline constexpr std::size_t AX_NEW_PIN_EDIT_MAX = 8;
inline constexpr std::size_t AX_NEW_PIN_SIZE = 20;
inline constexpr std::size_t AX_SMARTCARD_PIN_MIN = 4;

struct AxNewPasswordRun {
  char password[AX_PASSWORD_MAX + 1] = {};  // kept on OK
  char pin[AX_NEW_PIN_SIZE] = {};           // kept on OK
  int mediaKind = 0;                        // T_MEDIA_KIND of the target
  int requiredDigits = 0;
  int ruleSwitch = 0;  // 1: the password rule applies
  int minLength = 8;
  int ruleLevel = 0;
  ~AxNewPasswordRun();
};

struct AxNewPasswordLayout {
  std::string rule;      // the rule line above the edits
  const char* pinLabel;  // null: the resource's own ("스마트카드 PIN")
  bool pinShown;         // the PIN label and edit
};
// The start: the rule line, the PIN row; sets the required digit count.
AxNewPasswordLayout AxNewPasswordStart(AxNewPasswordRun& run);

struct AxNewPasswordVerdict {
  bool accepted;       // the dialog ends with 1, the entries kept in run
  bool clearPassword;  // the password edit is emptied (the entries differ)
};
// OK with the typed PIN, password and repeat: a refusal shows its warning
// (the dialog stays). The typed copies are the caller's to wipe.
AxNewPasswordVerdict AxNewPasswordConfirm(AxNewPasswordRun& run, const char* pin,
                                          const char* password, const char* repeated);

// CRevokeReasonDlg: the reason keyword of the checked button.
inline constexpr std::size_t AX_REVOKE_REASON_SIZE = 255;
struct AxRevokeReasonRun {
  char reason[AX_REVOKE_REASON_SIZE] = {};
};
// "keyCompromise", "affiliationChanged", "cessationOfOperation", or empty
// for any other button id (none checked).
const char* AxRevokeReasonOf(int buttonId);

class AxIssueDialogs {
 public:
  virtual ~AxIssueDialogs() = default;
  // Each runs its dialog modally and returns the end code (1 OK, 2 cancel).
  virtual int issue_code(AxIssueCodeRun& run) = 0;
  // CMediaSelectDlg: starts with AxInitMediaChoice, ends with 1 only when
  // AxCheckMediaReady accepted the chosen medium.
  virtual int media_select(AxMediaChoice& choice) = 0;
  virtual int new_password(AxNewPasswordRun& run) = 0;
  virtual int revoke_reason(AxRevokeReasonRun& run) = 0;
};

AxIssueDialogs& AxCurrentIssueDialogs();
// Installs dialogs (not owned); nullptr restores the cancelling default.
void AxInstallIssueDialogs(AxIssueDialogs* dialogs);
