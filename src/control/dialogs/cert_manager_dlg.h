// CCertManagerDlg (resource 103): the certificate manager. Its state and
// decisions come from AxCertManager; this class copies them into the
// controls after each step and wires the controls back.
#pragma once

#include "control/dialogs/dialog_base.h"
// After windows.h, which dialog_base.h brings.
#include <commctrl.h>

#include "control/media/cert_manager.h"

namespace dialogs {

class CCertManagerDlg final : public DialogBase {
 public:
  explicit CCertManagerDlg(T_CONTEXT* ctx) : manager_(ctx) {}
  ~CCertManagerDlg() override;

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  bool on_notify(NMHDR* header) override;

  void init_controls();
  // Copies the model into the controls; rows only when they may have changed.
  void show_state(bool rows);
  void show_columns();
  void show_rows();
  void show_combo(int id, const std::vector<std::string>& entries, int index);
  void show_buttons();

  AxCertManager manager_;
  HIMAGELIST images_ = nullptr;
  int shownColumns_ = 0;
};

}  // namespace dialogs
