// CPasswordDlg (resource 106), the password or PIN prompt, and
// CChangePasswordDlg (resource 123), the password or PIN change.
#pragma once

#include "control/dialogs/dialog_base.h"
#include "control/select/dialog_seam.h"

namespace dialogs {

class CPasswordDlg final : public DialogBase {
 public:
  explicit CPasswordDlg(AxPasswordRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  void change_pin();
  int visible_edit() const;

  AxPasswordRun& run_;
};

class CChangePasswordDlg final : public DialogBase {
 public:
  explicit CChangePasswordDlg(AxChangePasswordRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  bool pin_mode() const { return run_.mode == 1; }

  AxChangePasswordRun& run_;
};

}  // namespace dialogs
