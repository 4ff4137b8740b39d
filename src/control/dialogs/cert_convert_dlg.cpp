/*
 * Shows the format-conversion dialog and connects its controls to the AxConvertDialog model, which
 * makes the decisions. on_init starts the model and fills the controls, on_command passes clicks
 * to the model, and apply then copies the resulting view back to the window.
 * install_certset_dialogs registers an adapter whose convert creates and runs one such dialog for
 * each call.
 */
#include "control/dialogs/cert_convert_dlg.h"

#include <commdlg.h>

#include <string>

#include "control/certset_ops/certset_dialogs.h"
#include "control/certset_ops/convert_ids.h"
#include "control/dialogs/cert_issue_dialogs.h"
#include "control/dialogs/combo_box.h"

namespace dialogs {
namespace {

constexpr int kManaged[] = {IDC_CONVERT_PFX,          IDC_CONVERT_DIRECTORY, IDC_CONVERT_FILE,
                            IDC_CONVERT_BROWSE,       IDC_CONVERT_MEDIUM_LABEL,
                            IDC_CONVERT_MEDIUM,       IDC_CONVERT_SIGNING,
                            IDC_CONVERT_KEY_MANAGEMENT};

}  // namespace

void CCertConvertDlg::on_init() {
  model_.start();
  const AxConvertView& v = model_.view();
  SetWindowTextA(window(), v.title.c_str());
  set_text(IDOK, v.okText.c_str());
  if (!v.pfxText.empty()) set_text(IDC_CONVERT_PFX, v.pfxText.c_str());
  if (!v.directoryText.empty()) set_text(IDC_CONVERT_DIRECTORY, v.directoryText.c_str());
  for (const int id : v.hidden) show(id, false);
  combo_clear(window(), IDC_CONVERT_MEDIUM);
  for (const std::string& m : v.media) combo_add(window(), IDC_CONVERT_MEDIUM, m.c_str());
  combo_select(window(), IDC_CONVERT_MEDIUM, v.selectedMedium);
  limit(IDC_CONVERT_FILE, AX_CONVERT_TEXT_SIZE - 1);
  apply();
}

void CCertConvertDlg::apply() {
  const AxConvertView& v = model_.view();
  set_text(IDC_CONVERT_ARROW, v.arrow.c_str());
  CheckRadioButton(window(), IDC_CONVERT_PFX, IDC_CONVERT_DIRECTORY, v.checkedRadio);
  // Each managed control is set both ways, so one disabled by an earlier choice is enabled again
  // once the view no longer lists it.
  for (const int id : kManaged) enable(id, v.disabled.count(id) == 0);
  CheckDlgButton(window(), IDC_CONVERT_SIGNING, v.signingChecked ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window(), IDC_CONVERT_KEY_MANAGEMENT,
                 v.keyManagementChecked ? BST_CHECKED : BST_UNCHECKED);
}

void CCertConvertDlg::browse() {
  const AxConvertBrowse b = model_.browse();
  std::string filters;
  // The file dialogs want each name and pattern ended by a zero, and one more zero after the last
  // pair. The single pair A and *.p12 becomes A, zero, *.p12, zero, zero.
  for (const auto& [name, pattern] : b.filters) filters += name + '\0' + pattern + '\0';
  filters += '\0';
  char path[AX_CONVERT_TEXT_SIZE] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window();
  ofn.lpstrFilter = filters.c_str();
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path - 1;
  ofn.lpstrDefExt = b.defaultExtension.c_str();
  if (b.save) {
    ofn.Flags = OFN_OVERWRITEPROMPT;
    if (GetSaveFileNameA(&ofn)) set_text(IDC_CONVERT_FILE, path);
  } else {
    ofn.Flags = OFN_CREATEPROMPT | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&ofn)) set_text(IDC_CONVERT_FILE, path);
  }
}

bool CCertConvertDlg::on_command(int id, int) {
  switch (id) {
    case IDC_CONVERT_PFX:
      model_.pick_pfx();
      break;
    case IDC_CONVERT_DIRECTORY:
      model_.pick_directory();
      break;
    case IDC_CONVERT_SIGNING:
      model_.toggle_signing();
      break;
    case IDC_CONVERT_KEY_MANAGEMENT:
      model_.toggle_key_management();
      break;
    // Browsing changes at most the file field and no choice in the view, so it returns without
    // apply.
    case IDC_CONVERT_BROWSE:
      browse();
      return true;
    case IDOK:
      // When the model does not accept the input, the dialog stays open.
      if (model_.ok(text(IDC_CONVERT_FILE), text(IDC_CONVERT_MEDIUM))) end(1);
      return true;
    case IDCANCEL:
      end(2);
      return true;
    default:
      return false;
  }
  apply();
  return true;
}

namespace {

class Win32CertsetDialogs final : public AxCertsetDialogs {
 public:
  int media_select(AxMediaChoice& choice) override { return run_media_select(choice); }
  int convert(AxConvertRun& run) override {
    CCertConvertDlg dialog(run);
    const INT_PTR code = dialog.run(IDD_CERT_CONVERT);
    // A run that yields -1 reports 2, the same code as Cancel.
    return code == -1 ? 2 : static_cast<int>(code);
  }
};

// Static storage, because its address is handed out at installation and must stay valid
// afterwards.
Win32CertsetDialogs win32_certset_dialogs;

}  // namespace

void install_certset_dialogs() { AxInstallCertsetDialogs(&win32_certset_dialogs); }

}  // namespace dialogs
