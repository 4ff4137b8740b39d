// The connection check and the CRL import, and the windowed settings
// dialogs installed for the settings operations.
#include <windows.h>

#include <commdlg.h>

#include "control/dialogs/combo_box.h"
#include "control/dialogs/settings_dialogs.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/select/dialog_seam.h"
#include "control/settings/settings_ids.h"
#include "control/settings/settings_texts.h"
#include "control/texts.h"

namespace dialogs {
namespace {

// Both limits are used twice: for typing in on_init and again in fetch(), where text set by the
// program is cut too.
constexpr std::size_t kCrlTextLimit = 299;
constexpr std::size_t kCrlPortLimit = 63;

// A dialog that cannot be made looks like a cancel to the settings operations, which then never
// see -1.
int end_code(INT_PTR code) { return code == -1 ? AX_END_CANCEL : static_cast<int>(code); }

// Each operation builds its dialog on the stack and runs it modally, so nothing of the dialog
// remains after the call except what it wrote to the run object or saved itself.
class Win32SettingsDialogs final : public AxSettingsDialogs {
 public:
  int config(T_CONTEXT* ctx, AxConfigRun& run) override {
    CConfigDlg dialog(ctx, run);
    return end_code(dialog.run(IDD_CONFIG));
  }
  int firewall_check(T_CONTEXT* ctx) override {
    CFirewallCheckDlg dialog(ctx);
    return end_code(dialog.run(IDD_FIREWALL_CHECK));
  }
  int crl_import(T_CONTEXT* ctx) override {
    CCrlImportDlg dialog(ctx);
    return end_code(dialog.run(IDD_CRL_IMPORT));
  }
};

Win32SettingsDialogs settings_dialogs;

}  // namespace

void install_settings_dialogs(HINSTANCE resources) {
  // DialogBase::run loads every template from this module, so this also serves the dialogs outside
  // the settings.
  set_resource_module(resources);
  AxInstallSettingsDialogs(&settings_dialogs);
}

// The targets are read once when the dialog opens, and each press of Start checks the same list
// again.
void CFirewallCheckDlg::on_init() { targets_ = AxFirewallTargets(ctx_); }

bool CFirewallCheckDlg::on_command(int id, int) {
  switch (id) {
    case IDC_CHECK_START: {
      HWND list = item(IDC_CHECK_RESULTS);
      // The view lets the portable check drive the list box and the Start button without knowing
      // about windows.
      AxCheckView view;
      view.clear = [list] { SendMessageA(list, LB_RESETCONTENT, 0, 0); };
      view.addLine = [list](const std::string& line) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        // Paints the line at once. The message loop gets no turn until AxRunFirewallCheck returns,
        // so otherwise the lines could stay unpainted until the end.
        UpdateWindow(list);
      };
      view.enableStart = [this](bool on) { enable(IDC_CHECK_START, on); };
      AxRunFirewallCheck(ctx_, targets_, view);
      return true;
    }
    case IDOK:
      end(AX_END_OK);
      return true;
    case IDCANCEL:
      end(AX_END_CANCEL);
      return true;
    default:
      return false;
  }
}

void CCrlImportDlg::on_init() {
  for (const std::string& entry : import_.entries()) combo_add(window(), IDC_CRL_CA, entry.c_str());
  limit(IDC_CRL_HOST, kCrlTextLimit);
  limit(IDC_CRL_PORT, kCrlPortLimit);
  limit(IDC_CRL_DPDN, kCrlTextLimit);
  limit(IDC_CRL_FILE, kCrlTextLimit);
  combo_select(window(), IDC_CRL_CA, import_.selected());
  // Selecting from code sends no CBN_SELCHANGE, so the address is loaded here. The last entry and
  // a missing selection (-1) are left out: with 4 entries, positions 0 to 2 load an address and 3
  // does not.
  if (import_.selected() >= 0 &&
      import_.selected() + 1 < static_cast<int>(import_.entries().size()))
    choose(import_.selected());
}

void CCrlImportDlg::choose(int index) {
  AxCrlImport::Address shown;
  // If the choice is refused, the edits keep their text and state.
  if (!import_.choose(index, &shown)) return;
  set_text(IDC_CRL_HOST, shown.host.c_str());
  // Without a chosen entry the port is blank and the focus stays where it is.
  set_text(IDC_CRL_PORT, import_.chosen() != nullptr ? shown.port.c_str() : "");
  for (int id : {IDC_CRL_HOST, IDC_CRL_PORT})
    SendDlgItemMessageA(window(), id, EM_SETREADONLY, FALSE, 0);
  enable(IDC_CRL_DPDN, true);
  if (import_.chosen() != nullptr) SetFocus(item(IDC_CRL_DPDN));
}

void CCrlImportDlg::choose_file() {
  char path[MAX_PATH] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window();
  // "Certificate Revocation List(*.crl)", then "모든 파일(*.*)".
  const std::string filters = std::string("Certificate Revocation List(*.crl)") + '\0' + "*.crl" +
                              '\0' + kAxCrlFilterAll + '\0' + "*.*" + '\0';
  ofn.lpstrFilter = filters.c_str();
  ofn.lpstrFile = path;
  ofn.nMaxFile = MAX_PATH - 1;
  ofn.lpstrDefExt = "crl";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  // Cancelling the file dialog leaves the path edit as it was. A save dialog is used, so the file
  // need not exist yet, but its folder must.
  if (GetSaveFileNameA(&ofn)) set_text(IDC_CRL_FILE, path);
}

void CCrlImportDlg::fetch() {
  bool warning = false;
  const std::string status = import_.fetch(text(IDC_CRL_HOST).substr(0, kCrlTextLimit),
                                           text(IDC_CRL_PORT).substr(0, kCrlPortLimit),
                                           text(IDC_CRL_DPDN).substr(0, kCrlTextLimit),
                                           text(IDC_CRL_FILE).substr(0, kCrlTextLimit), &warning);
  // A warning goes to a message box and leaves the status line with its earlier text.
  if (warning) {
    AxMessageBox(status.c_str(), kAxCaptionCertManagement, ui::kIconExclamation);
    return;
  }
  set_text(IDC_CRL_STATUS, status.c_str());
}

bool CCrlImportDlg::on_command(int id, int notification) {
  switch (id) {
    case IDC_CRL_CA:
      if (notification != CBN_SELCHANGE) return false;
      choose(combo_selected(window(), IDC_CRL_CA));
      return true;
    case IDC_CRL_FILE_CHOOSE:
      choose_file();
      return true;
    case IDOK:
      // OK fetches and keeps the dialog open for another try. Cancel is the only way to close it,
      // so crl_import returns AX_END_CANCEL even after a successful fetch.
      fetch();
      return true;
    case IDCANCEL:
      end(AX_END_CANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace dialogs
