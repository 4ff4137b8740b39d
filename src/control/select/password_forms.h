// What the password prompt and the password-change dialog show and check,
// apart from their windows: the prompt of each mode, the rule text, the
// checks of a new password, and the PIN change on a smart card or USB key.
#pragma once

#include <cstddef>
#include <string>

#include "env/context.h"

struct AxPromptLayout {
  const char* prompt;  // null: the resource's own text
  const char* title;   // null: the resource's own title
  bool pinEdit;        // the PIN edit and the PIN-change button instead of the password edit
  std::size_t limit;   // characters the visible edit accepts
};

AxPromptLayout AxPromptLayoutFor(int mode);

// The rule line above the three edits of the change dialog.
std::string AxChangeRuleText(bool pinMode, int ruleSwitch, int ruleLevel, int minLength);
// Characters each edit of the change dialog accepts.
std::size_t AxChangeEditLimit(bool pinMode);

// The warning for the three entries of the change dialog, or empty when
// they are accepted.
std::string AxCheckNewPassword(const char* oldPassword, const char* newPassword,
                               const char* repeated, bool pinMode, int minLength);

struct AxPinChangeResult {
  bool changed;
  std::string message;  // shown with the information icon
};

// Changes the PIN of the device of a prompt mode (1 smart card on *port, a
// found port written back; 2 USB key). Security tokens are not served by
// this build and report the mismatch text.
AxPinChangeResult AxChangeDevicePin(T_CONTEXT* ctx, int mode, int* port, const char* oldPin,
                                    const char* newPin);
