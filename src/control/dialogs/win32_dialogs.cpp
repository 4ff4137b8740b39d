// The windowed dialogs behind the certificate-set operations.
#include "control/dialogs/win32_dialogs.h"

#include <commctrl.h>

#include "control/dialogs/cert_convert_dlg.h"
#include "control/dialogs/cert_issue_dialogs.h"
#include "control/dialogs/cert_manager_dlg.h"
#include "control/dialogs/cert_select_dlg.h"
#include "control/dialogs/cert_viewer_dlg.h"
#include "control/dialogs/device_dialogs.h"
#include "control/dialogs/id_number_dlg.h"
#include "control/dialogs/password_dialogs.h"
#include "control/dialogs/root_trust_dlg.h"
#include "control/library_start.h"
#include "control/media/media_dialogs.h"
#include "control/media/media_ids.h"
#include "control/select/dialog_ids.h"

namespace dialogs {
namespace {

// An end of -1, which the Win32 modal dialog calls return when they fail, becomes AX_END_CANCEL,
// so a window that could not be made reads as a cancel. Other ends pass unchanged: 1 stays 1.
int end_code(INT_PTR code) { return code == -1 ? AX_END_CANCEL : static_cast<int>(code); }

// Each method builds its dialog on the stack around the caller's run record. The dialog is gone on
// return, so what the caller needs must sit in that record or in the returned code.
class Win32Dialogs final : public AxDialogs {
 public:
  int cert_select(AxControl*, AxCertSelectRun& run) override {
    CCertSelectDlg dialog(AxToolkitContext(), run);
    return end_code(dialog.run(IDD_CERT_SELECT));
  }
  int password(AxPasswordRun& run) override {
    CPasswordDlg dialog(run);
    return end_code(dialog.run(IDD_PASSWORD));
  }
  int change_password(AxChangePasswordRun& run) override {
    CChangePasswordDlg dialog(run);
    return end_code(dialog.run(IDD_CHANGE_PASSWORD));
  }
};

// Static storage, because install_win32_dialogs hands out its address and operations call through
// it later.
Win32Dialogs win32_dialogs;

class Win32MediaDialogs final : public AxMediaDialogs {
 public:
  int token_driver(AxTokenDriverRun& run) override {
    CTokenDriverDlg dialog(run);
    return end_code(dialog.run(IDD_TOKEN_DRIVER));
  }
  int drive_select(AxDriveSelectRun& run) override {
    CDriveSelectDlg dialog(run);
    return end_code(dialog.run(IDD_DRIVE_SELECT));
  }
  int cert_manager(T_CONTEXT* ctx) override {
    CCertManagerDlg dialog(ctx);
    return end_code(dialog.run(IDD_CERT_MANAGER));
  }
};

Win32MediaDialogs win32_media_dialogs;

}  // namespace

void install_win32_dialogs(HINSTANCE resources) {
  // Comes first, so the module holding the templates is known before an installed dialog can run.
  set_resource_module(resources);
  // A template with a list view or tab control cannot be created until these window classes are
  // registered.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  AxInstallDialogs(&win32_dialogs);
  AxInstallMediaDialogs(&win32_media_dialogs);
  install_drive_prober();
  install_id_number_dialog();
  install_root_trust_dialog();
  install_certset_dialogs();
  install_issue_dialogs();
  AxInstallViewerWindow(show_cert_viewer);
}

}  // namespace dialogs
