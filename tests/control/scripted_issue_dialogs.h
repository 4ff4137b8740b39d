// The issue dialogs answered from a script through the same start and OK
// steps as their windows, with a record of what they showed.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "control/issue/issue_dialogs.h"
#include "control/issue/issue_ids.h"
#include "control/media/media_choice.h"

namespace tk_test {

// Stands in for the issue windows and sends its scripted input through the same start and confirm
// functions, so their rules still apply. Constructing it installs it for the control, and
// destroying it removes it. An empty reference or password queue acts as a cancel.
class ScriptedIssueDialogs final : public AxIssueDialogs {
 public:
  ScriptedIssueDialogs() { AxInstallIssueDialogs(this); }
  ~ScriptedIssueDialogs() override { AxInstallIssueDialogs(nullptr); }
  ScriptedIssueDialogs(const ScriptedIssueDialogs&) = delete;
  ScriptedIssueDialogs& operator=(const ScriptedIssueDialogs&) = delete;

  int issue_code(AxIssueCodeRun& run) override {
    titles.push_back(AxIssueCodeTitle(run.mode));
    // Taken before the confirm step overwrites the run, so it shows what the dialog was opened
    // with, even when it is cancelled.
    prefilled = std::string(run.referenceNumber) + "/" + run.authCode;
    if (reference.empty()) return AX_END_CANCEL;
    AxIssueCodeConfirm(run, reference.c_str(), authCode.c_str());
    return AX_END_OK;
  }
  int media_select(AxMediaChoice& choice) override {
    AxInitMediaChoice(&choice);
    return AxCheckMediaReady(&choice, AX_SUBKIND_HARDDISK) == 0 ? AX_END_OK : AX_END_CANCEL;
  }
  int new_password(AxNewPasswordRun& run) override {
    rules.push_back(AxNewPasswordStart(run).rule);
    if (passwords.empty()) return AX_END_CANCEL;
    const std::string typed = passwords.front();
    passwords.pop_front();
    // One text serves as both new password and repetition, so the two cannot differ. A password
    // refused by the rules ends the dialog as a cancel, with no second try.
    return AxNewPasswordConfirm(run, "", typed.c_str(), typed.c_str()).accepted ? AX_END_OK
                                                                               : AX_END_CANCEL;
  }
  int revoke_reason(AxRevokeReasonRun& run) override {
    ++reasons;
    std::strcpy(run.reason, AxRevokeReasonOf(reasonButton));
    return AX_END_OK;
  }

  std::string reference = "REF1234567";
  std::string authCode = "AUTH7654321";
  std::deque<std::string> passwords;
  std::vector<std::string> titles;
  std::vector<std::string> rules;
  std::string prefilled;
  int reasonButton = IDC_REASON_AFFILIATION;
  int reasons = 0;
};

}  // namespace tk_test
