/*
 * Supplies message boxes and a wait window to the ui layer and installs the other windowed dialogs
 * for the same resource module. install_win32_ui stores the module first; a later open_wait_window
 * creates the window from that module's template and gives its ownership to the caller, who closes
 * it by destroying the object. A window that cannot be made comes back as null.
 */
#include "control/dialogs/win32_ui.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "control/dialogs/settings_install.h"
#include "control/dialogs/wait_dialog.h"
#include "control/dialogs/win32_dialogs.h"
#include "ui/ui.h"

namespace dialogs {
namespace {

HINSTANCE resource_module = nullptr;

// CWaitDlg: a modeless window without owner that shows what the operation
// does until the operation closes it. Keys are swallowed.
class CWaitDlg final : public ui::WaitWindow {
 public:
  explicit CWaitDlg(const char* text) {
    // Must precede the creation, because WM_INITDIALOG arrives inside CreateDialogParamA and reads
    // text_. The array starts zeroed and its last byte is held back, so a longer text is cut at
    // 2047 bytes and still ends in a null. text must not be null.
    std::strncpy(text_.data(), text, text_.size() - 1);
    window_ = CreateDialogParamA(resource_module, MAKEINTRESOURCEA(IDD_WAIT), nullptr,
                                 &CWaitDlg::procedure, reinterpret_cast<LPARAM>(this));
    if (window_ != nullptr) ShowWindow(window_, SW_SHOW);
  }
  ~CWaitDlg() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  CWaitDlg(const CWaitDlg&) = delete;
  CWaitDlg& operator=(const CWaitDlg&) = delete;

  bool made() const { return window_ != nullptr; }

 private:
  static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_INITDIALOG: {
        // window_ is still null here, since CreateDialogParamA has not returned; the object is
        // reached through the creation parameter.
        const auto* self = reinterpret_cast<const CWaitDlg*>(lparam);
        // An empty text leaves the template's own wording in place.
        if (self->text_[0] != '\0') SetDlgItemTextA(window, IDC_WAIT_TEXT, self->text_.data());
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
          EndDialog(window, LOWORD(wparam));
          return TRUE;
        }
        return FALSE;
      case WM_KEYDOWN:
        return TRUE;
      default:
        (void)lparam;
        return FALSE;
    }
  }

  std::array<char, 2048> text_{};
  HWND window_ = nullptr;
};

class Win32Ui final : public ui::Ui {
 public:
  int message_box(const char* text, const char* caption, unsigned flags) override {
    return MessageBoxA(nullptr, text, caption, flags);
  }
  std::unique_ptr<ui::WaitWindow> open_wait_window(const char* text) override {
    auto window = std::unique_ptr<CWaitDlg>(new (std::nothrow) CWaitDlg(text));
    if (window == nullptr || !window->made()) return nullptr;
    return window;
  }
};

Win32Ui win32_ui;

}  // namespace

void install_win32_ui(HINSTANCE resources) {
  resource_module = resources;
  ui::install(&win32_ui);
  install_win32_dialogs(resources);
  install_settings_dialogs(resources);
}

}  // namespace dialogs
