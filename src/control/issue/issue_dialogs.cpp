/*
 * Decides what the issue dialogs show and accept, without touching a window. An operation asks for
 * the current dialogs and passes a run record; the dialog fills it through the start and confirm
 * functions here, and the operation reads it after an OK. Run records that hold codes, passwords
 * or PINs wipe them when they end. The installed dialogs are one file-wide pointer, with a
 * cancelling object standing in while it is null.
 */
#include "control/issue/issue_dialogs.h"

#include <cstdio>
#include <cstring>

#include "control/issue/issue_ids.h"
#include "control/issue/issue_texts.h"
#include "control/message_box.h"
#include "control/select/password_forms.h"
#include "control/select/select_texts.h"
#include "control/texts.h"
#include "plat/secure.h"
#include "storage/config/ca_list.h"
#include "ui/ui.h"

namespace {

// Lets the operations run without a null check: each dialog reports a cancel, which the callers
// turn into AXERR_USER_CANCEL.
class CancellingDialogs final : public AxIssueDialogs {
 public:
  int issue_code(AxIssueCodeRun&) override { return AX_END_CANCEL; }
  int media_select(AxMediaChoice&) override { return AX_END_CANCEL; }
  int new_password(AxNewPasswordRun&) override { return AX_END_CANCEL; }
  int revoke_reason(AxRevokeReasonRun&) override { return AX_END_CANCEL; }
};

CancellingDialogs cancelling;
AxIssueDialogs* installed = nullptr;

// Copies at most max characters of a typed text into a field that holds
// one more; the field is wiped first.
template <std::size_t N>
void keep(char (&field)[N], const char* typed, std::size_t max) {
  static_assert(N > 0);
  plat::secure_wipe(field, N);
  if (typed == nullptr) return;
  // Takes the smaller of max and N - 1: with both at 19, a 25-character text keeps its first 19.
  // The wipe above left zeros, so the terminator is already there. strnlen stops at the limit and
  // reads no further.
  const std::size_t n = strnlen(typed, max < N - 1 ? max : N - 1);
  std::memcpy(field, typed, n);
}

// Null counts as empty, so the checks in AxNewPasswordConfirm accept a missing entry.
std::size_t length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

std::size_t digits_in(const char* text) {
  std::size_t count = 0;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p)
    if (*p >= '0' && *p <= '9') ++count;
  return count;
}

void warn(const char* text) { AxMessageBox(text, kAxCaptionCertManagement, ui::kIconExclamation); }

// The fixed formats with their one number; each stays a literal format.
void warn_min_length(int minLength) {
  char text[sizeof kAxMinLengthText + 16] = {};
  std::snprintf(text, sizeof text, kAxMinLengthText, minLength);
  warn(text);
}

void warn_digits(int digits) {
  char text[sizeof kAxNewPasswordDigitsText + 16] = {};
  std::snprintf(text, sizeof text, kAxNewPasswordDigitsText, digits);
  warn(text);
}

}  // namespace

AxIssueCodeRun::~AxIssueCodeRun() {
  plat::secure_wipe(referenceNumber, sizeof referenceNumber);
  plat::secure_wipe(authCode, sizeof authCode);
}

const char* AxIssueCodeTitle(int mode) {
  return mode == AX_ISSUE_MODE_RECOVERY ? kAxReissueTitle : kAxIssueTitle;
}

void AxIssueCodeConfirm(AxIssueCodeRun& run, const char* reference, const char* authCode) {
  keep(run.referenceNumber, reference, AX_ISSUE_CODE_MAX);
  keep(run.authCode, authCode, AX_ISSUE_CODE_MAX);
}

AxNewPasswordRun::~AxNewPasswordRun() {
  plat::secure_wipe(password, sizeof password);
  plat::secure_wipe(pin, sizeof pin);
}

AxNewPasswordLayout AxNewPasswordStart(AxNewPasswordRun& run) {
  // The digit demand exists only under the rule; otherwise requiredDigits keeps the caller's
  // value.
  if (run.ruleSwitch == 1 && run.ruleLevel >= 1) run.requiredDigits = 1;
  AxNewPasswordLayout layout{AxChangeRuleText(false, run.ruleSwitch, run.ruleLevel, run.minLength),
                             nullptr, true};
  switch (run.mediaKind) {
    case T_MEDIA_SMARTCARD:
      break;
    case T_MEDIA_USBTOKEN:
      layout.pinLabel = kAxUsbKeyPinLabel;
      break;
    case T_MEDIA_PKCS11:
      layout.pinLabel = kAxCryptokiPinLabel;
      break;
    // Other media have no PIN of their own, so the row is hidden.
    default:
      layout.pinShown = false;
  }
  return layout;
}

// The first check that fails decides the warning, and run receives the entries only after all have
// passed.
AxNewPasswordVerdict AxNewPasswordConfirm(AxNewPasswordRun& run, const char* pin,
                                          const char* password, const char* repeated) {
  const std::size_t typed = length(password);
  const std::size_t again = length(repeated);
  if (typed == 0 && again == 0) {
    warn(kAxNewPasswordEmptyText);
    return {false, false};
  }
  const std::size_t minimum = run.minLength > 0 ? static_cast<std::size_t>(run.minLength) : 0;
  // Both entries must be short for this warning. With a minimum of 8, lengths 5 and 5 stop here,
  // while 5 and 9 go on to the mismatch.
  if (typed < minimum && again < minimum) {
    warn_min_length(run.minLength);
    return {false, false};
  }
  // Equal lengths are above zero at this point, so neither pointer is null when strcmp runs.
  if (typed != again || std::strcmp(password, repeated) != 0) {
    warn(kAxNewPasswordMismatchText);
    return {false, true};
  }
  if (run.ruleSwitch == 1 && run.ruleLevel >= 1 &&
      digits_in(password) < static_cast<std::size_t>(run.requiredDigits)) {
    warn_digits(run.requiredDigits);
    return {false, false};
  }
  // Only a smart card's PIN has a minimum length here.
  if (run.mediaKind == T_MEDIA_SMARTCARD && length(pin) < AX_SMARTCARD_PIN_MIN) {
    warn(kAxSmartCardPinShortText);
    return {false, false};
  }
  keep(run.password, password, AX_PASSWORD_MAX);
  keep(run.pin, pin, AX_NEW_PIN_SIZE - 1);
  return {true, false};
}

const char* AxRevokeReasonOf(int buttonId) {
  switch (buttonId) {
    case IDC_REASON_KEY_COMPROMISE:
      return "keyCompromise";
    case IDC_REASON_AFFILIATION:
      return "affiliationChanged";
    case IDC_REASON_CESSATION:
      return "cessationOfOperation";
    default:
      return "";
  }
}

// The reference is good only until other dialogs are installed, so callers fetch it anew for each
// dialog.
AxIssueDialogs& AxCurrentIssueDialogs() { return installed != nullptr ? *installed : cancelling; }

// Only the pointer is kept: the object must live until it is replaced or nullptr is installed.
void AxInstallIssueDialogs(AxIssueDialogs* dialogs) { installed = dialogs; }
