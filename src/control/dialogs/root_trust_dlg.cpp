/*
 * Shows a root certificate's details and asks whether to trust it. The view is held by reference
 * and must live until run() returns. The web page button leaves the dialog open, so the user can
 * compare the fingerprint before answering.
 */
#include "control/dialogs/root_trust_dlg.h"

#include <shellapi.h>

#include "control/roottrust/root_trust_ids.h"

namespace dialogs {

void CRootCaTrustDlg::on_init() {
  set_text(IDC_ROOT_INSTRUCTION, AxRootTrustInstruction().c_str());
  set_text(IDC_ROOT_SUBJECT, view_.subject);
  set_text(IDC_ROOT_ISSUER, view_.issuer);
  set_text(IDC_ROOT_NOT_BEFORE, view_.notBefore);
  set_text(IDC_ROOT_NOT_AFTER, view_.notAfter);
  set_text(IDC_ROOT_SERIAL, view_.serial);
  set_text(IDC_ROOT_FINGERPRINT, view_.fingerprint);
}

bool CRootCaTrustDlg::on_command(int id, int) {
  switch (id) {
    case IDOK:
      end(AX_ROOT_YES);
      return true;
    case IDCANCEL:
      end(AX_ROOT_NO);
      return true;
    case IDC_ROOT_WEB_PAGE:
      ShellExecuteA(window(), "open", AxRootCaWebPage(), nullptr, nullptr, SW_SHOWNORMAL);
      return true;
    default:
      return false;
  }
}

namespace {

class Win32RootTrustDialog final : public AxRootTrustDialog {
 public:
  int run(const AxRootTrustView& view) override {
    CRootCaTrustDlg dialog(view);
    const INT_PTR code = dialog.run(IDD_ROOT_TRUST);
    // A dialog that cannot be made counts as a refusal, so trust is given only by pressing OK.
    return code == -1 ? AX_ROOT_NO : static_cast<int>(code);
  }
};

// Static, so the installed pointer stays valid as long as the module is loaded.
Win32RootTrustDialog win32_root_trust_dialog;

}  // namespace

void install_root_trust_dialog() { AxInstallRootTrustDialog(&win32_root_trust_dialog); }

}  // namespace dialogs
