// CCertSelectDlg (resource 127): the certificate choice. The rows, orders
// and decisions come from AxSelection; this class copies them into the
// list view and wires the buttons.
#pragma once

#include "control/dialogs/dialog_base.h"
// After windows.h, which dialog_base.h brings.
#include <commctrl.h>

#include "control/select/selection.h"

namespace dialogs {

class CCertSelectDlg final : public DialogBase {
 public:
  CCertSelectDlg(T_CONTEXT* ctx, AxCertSelectRun& run) : selection_(ctx, run) {}
  ~CCertSelectDlg() override;

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  bool on_notify(NMHDR* header) override;

  void init_list();
  void list_medium(const AxMediumButton& button, bool atStart);
  void fill_list();
  int selected_row() const;
  void row_selected();
  void confirm();
  void verify();

  AxSelection selection_;
  HIMAGELIST images_ = nullptr;
};

}  // namespace dialogs
