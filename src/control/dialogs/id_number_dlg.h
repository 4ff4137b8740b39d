// CIdNumberDlg (resource 204): the resident or business registration
// number, typed into a masked edit.
#pragma once

#include "control/dialogs/dialog_base.h"
#include "control/identity/id_number.h"

namespace dialogs {

class CIdNumberDlg final : public DialogBase {
 public:
  explicit CIdNumberDlg(AxIdNumberRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;

  AxIdNumberRun& run_;
};

// Installs the windowed prompt for the identity operations.
void install_id_number_dialog();

}  // namespace dialogs
