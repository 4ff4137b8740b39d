// CCertConvertDlg (resource 113): the direction, the PKCS#12 file and the
// target medium of a format conversion. Its decisions are AxConvertDialog's;
// the window copies the view onto its controls.
#pragma once

#include <windows.h>

#include "control/certset_ops/convert_dialog.h"
#include "control/dialogs/dialog_base.h"

namespace dialogs {

class CCertConvertDlg final : public DialogBase {
 public:
  explicit CCertConvertDlg(AxConvertRun& run) : model_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  void apply();
  void browse();

  AxConvertDialog model_;
};

// Installs the windowed conversion dialog for copy and conversion.
void install_certset_dialogs();

}  // namespace dialogs
