/*
 * Supplies the password dialogs with their prompts, rule texts and edit limits, checks a new
 * password before it is used, and changes a PIN on a smart card or USB token. The checks return an
 * empty text when all is well, while the PIN change returns a success flag together with the
 * message to show.
 */
#include "control/select/password_forms.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "control/errors.h"
#include "control/select/dialog_seam.h"
#include "control/select/select_texts.h"
#include "storage/card/sc_library.h"
#include "storage/token/token_library.h"

namespace {

// The fixed formats with their one number; each stays a literal format.
enum class Format { rule, rule1, rule2, minLength };

// The buffer is sized from one format for all four, plus 16 bytes for the number; a longer result
// would be cut.
std::string formatted(Format format, int value) {
  std::vector<char> text(sizeof kAxRuleText2 + 16);
  switch (format) {
    case Format::rule:
      std::snprintf(text.data(), text.size(), kAxRuleText, value);
      break;
    case Format::rule1:
      std::snprintf(text.data(), text.size(), kAxRuleText1, value);
      break;
    case Format::rule2:
      std::snprintf(text.data(), text.size(), kAxRuleText2, value);
      break;
    case Format::minLength:
      std::snprintf(text.data(), text.size(), kAxMinLengthText, value);
      break;
  }
  return text.data();
}

bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// A temporary control carries the code to the shared error texts, so the caller's last error stays
// untouched. The text is copied before that control is destroyed.
std::string control_text(int code) {
  AxControl c;
  c.lastError = code;
  const char* text = AxGetErrorContent(&c);
  return text != nullptr ? text : "";
}

}  // namespace

AxPromptLayout AxPromptLayoutFor(int mode) {
  switch (mode) {
    case AX_PW_SMARTCARD_PIN:
      return {kAxPromptSmartCardPin, kAxPinTitle, true, AX_PIN_MAX};
    case AX_PW_USBKEY_PIN:
      return {kAxPromptUsbKeyPin, kAxPinTitle, true, AX_PIN_MAX};
    case AX_PW_DECRYPT:
      return {kAxPromptDecryptPassword, nullptr, false, AX_PASSWORD_MAX};
    case AX_PW_CERT:
      return {kAxPromptCertPassword, nullptr, false, AX_PASSWORD_MAX};
    case AX_PW_TOKEN:
      return {kAxPromptTokenPassword, kAxPinTitle, true, AX_PIN_MAX};
    // An unknown mode gets null texts, which the caller must allow for.
    default:
      return {nullptr, nullptr, false, AX_PASSWORD_MAX};
  }
}

std::string AxChangeRuleText(bool pinMode, int ruleSwitch, int ruleLevel, int minLength) {
  if (pinMode) return kAxPinRuleText;
  // The level counts only when the switch is 1: switch 0 with level 2 still gives the plain rule.
  if (ruleSwitch != 1) return formatted(Format::rule, minLength);
  return formatted(ruleLevel >= 2   ? Format::rule2
                   : ruleLevel == 1 ? Format::rule1
                                    : Format::rule,
                   minLength);
}

std::size_t AxChangeEditLimit(bool pinMode) { return pinMode ? AX_PIN_MAX : AX_PASSWORD_MAX; }

// The first failed check decides the message: with a minimum of 8, "abc" repeated as "abd" reports
// the length, not the mismatch.
std::string AxCheckNewPassword(const char* oldPassword, const char* newPassword,
                               const char* repeated, bool pinMode, int minLength) {
  if (empty(oldPassword) || empty(newPassword) || empty(repeated)) return kAxEnterPasswordText;
  const auto shortText = [&](const char* t) {
    // A negative minimum would become a huge unsigned number and refuse every password, so it
    // counts as 0.
    return std::strlen(t) < static_cast<std::size_t>(minLength > 0 ? minLength : 0);
  };
  if (!pinMode && (shortText(newPassword) || shortText(repeated)))
    return formatted(Format::minLength, minLength);
  if (std::strcmp(newPassword, repeated) != 0) return kAxNewPasswordMismatchText;
  return {};
}

AxPinChangeResult AxChangeDevicePin(T_CONTEXT* ctx, int mode, int* port, const char* oldPin,
                                    const char* newPin) {
  // Stays -1 for a mode that is neither device, which then ends in the failure text below.
  int answer = -1;
  if (mode == AX_PW_SMARTCARD_PIN) {
    // A port already known is kept. Otherwise port 1 is tried first, then a search, and the result
    // is stored for the caller's next attempt.
    if (*port <= 0) *port = T_CheckSmartCard(ctx, 1) == 0 ? 1 : T_GetSmartCardPort(ctx, 0);
    if (*port <= 0) return {false, control_text(AXERR_SMARTCARD_NOT_READY)};
    answer = T_ChangeSmartCardPin(ctx, *port, oldPin, newPin);
  } else if (mode == AX_PW_USBKEY_PIN) {
    if (T_CheckUsbToken(ctx) < 0) return {false, kAxUsbKeyNotReadyText};
    answer = T_ChangeUsbTokenPin(ctx, oldPin, newPin);
  }
  if (answer < 0) return {false, kAxOldPinMismatchText};
  return {true, kAxPinChangedText};
}
