/*
 * Prompts for a number and hands it to AxIdNumberConfirm, which decides whether the dialog may
 * close. It ends with 1 when accepted and 2 when cancelled or impossible to show.
 */
#include "control/dialogs/id_number_dlg.h"

#include "control/identity/id_number_ids.h"
#include "plat/secure.h"

namespace dialogs {

void CIdNumberDlg::on_init() {
  limit(IDC_ID_NUMBER_EDIT, AX_ID_NUMBER_MAX);
  SetFocus(item(IDC_ID_NUMBER_EDIT));
}

bool CIdNumberDlg::on_command(int id, int) {
  if (id == IDCANCEL) {
    end(2);
    return true;
  }
  if (id != IDOK) return false;
  char typed[AX_ID_NUMBER_SIZE] = {};
  // Wipes the typed number on every return below, including a refused one that leaves the dialog
  // open.
  const plat::WipeOnExit wipe(typed, sizeof typed);
  read_secret(IDC_ID_NUMBER_EDIT, typed, sizeof typed);
  if (AxIdNumberConfirm(typed, run_)) end(1);
  return true;
}

namespace {

class Win32IdNumberDialog final : public AxIdNumberDialog {
 public:
  int run(AxIdNumberRun& run) override {
    CIdNumberDlg dialog(run);
    const INT_PTR code = dialog.run(IDD_ID_NUMBER);
    return code == -1 ? 2 : static_cast<int>(code);
  }
};

Win32IdNumberDialog win32_id_number_dialog;

}  // namespace

void install_id_number_dialog() { AxInstallIdNumberDialog(&win32_id_number_dialog); }

}  // namespace dialogs
