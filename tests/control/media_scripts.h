// Scripted dialogs for the medium access and the certificate manager: each
// answers from what the test set and records what it was shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "control/media/media_dialogs.h"
#include "control/select/dialog_seam.h"

namespace tk_test {

struct ScriptedPrompts final : AxDialogs {
  struct Answer {
    int end;
    std::string text;
  };
  std::deque<Answer> answers;  // cancel when empty
  std::vector<int> modes, ports;

  ScriptedPrompts() { AxInstallDialogs(this); }
  ~ScriptedPrompts() override { AxInstallDialogs(nullptr); }
  int cert_select(AxControl*, AxCertSelectRun&) override { return AX_END_CANCEL; }
  int password(AxPasswordRun& run) override {
    modes.push_back(run.mode);
    ports.push_back(run.port);
    if (answers.empty()) return AX_END_CANCEL;
    const Answer a = answers.front();
    answers.pop_front();
    a.text.copy(run.text, sizeof run.text - 1);
    return a.end;
  }
  int change_password(AxChangePasswordRun&) override { return AX_END_CANCEL; }
};

struct ScriptedMediaDialogs final : AxMediaDialogs {
  int driverEnd = AX_END_CANCEL;
  int driverRow = 0;
  std::vector<std::vector<std::string>> driverLists;  // the names each run showed
  std::vector<std::string> driverWarnings;
  int driveEnd = AX_END_OK;
  int driveIndex = 0;
  std::vector<std::string> driveLists;
  int managerRuns = 0;

  ScriptedMediaDialogs() { AxInstallMediaDialogs(this); }
  ~ScriptedMediaDialogs() override { AxInstallMediaDialogs(nullptr); }
  int token_driver(AxTokenDriverRun& run) override {
    driverLists.push_back(run.names);
    if (driverEnd == AX_END_OK) {
      const std::string warning = AxConfirmTokenDriver(run, driverRow);
      driverWarnings.push_back(warning);
      // The dialog stays after a warning; the user then cancels.
      if (!warning.empty()) return AX_END_CANCEL;
    }
    return driverEnd;
  }
  int drive_select(AxDriveSelectRun& run) override {
    driveLists.push_back(run.letters);
    if (driveEnd == AX_END_OK) run.chosen = run.letters[static_cast<std::size_t>(driveIndex)];
    return driveEnd;
  }
  int cert_manager(T_CONTEXT*) override {
    ++managerRuns;
    return AX_END_OK;
  }
};

}  // namespace tk_test
