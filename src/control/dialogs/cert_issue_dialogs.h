// CIssueCodeDlg (108), CMediaSelectDlg (207), CNewPasswordDlg (122) and
// CRevokeReasonDlg (111): the windows of the issue, update and revocation,
// whose decisions live in the portable issue code.
#pragma once

#include "control/dialogs/dialog_base.h"
#include "control/issue/issue_dialogs.h"

namespace dialogs {

class CIssueCodeDlg final : public DialogBase {
 public:
  explicit CIssueCodeDlg(AxIssueCodeRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;

  AxIssueCodeRun& run_;
};

class CMediaSelectDlg final : public DialogBase {
 public:
  explicit CMediaSelectDlg(AxMediaChoice& choice) : choice_(choice) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;

  AxMediaChoice& choice_;
  int subKind_ = -1;
};

class CNewPasswordDlg final : public DialogBase {
 public:
  explicit CNewPasswordDlg(AxNewPasswordRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;

  AxNewPasswordRun& run_;
};

class CRevokeReasonDlg final : public DialogBase {
 public:
  explicit CRevokeReasonDlg(AxRevokeReasonRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;

  AxRevokeReasonRun& run_;
};

// The storage-medium choice (207) for every operation that asks for a
// target medium: 1 OK, 2 cancel.
int run_media_select(AxMediaChoice& choice);

// Installs the windowed dialogs for the issue operations.
void install_issue_dialogs();

}  // namespace dialogs
