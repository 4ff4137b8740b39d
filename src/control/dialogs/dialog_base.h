// A small base for the control's modal dialogs: the dialog template comes
// from the library's resources, the object travels with WM_INITDIALOG, and
// each dialog overrides what it handles. Also the control helpers every
// dialog uses (texts in the system code page, secret texts wiped).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace dialogs {

// The module whose resources hold the dialogs (set by install_win32_ui).
HINSTANCE resource_module();
void set_resource_module(HINSTANCE module);

class DialogBase {
 public:
  virtual ~DialogBase() = default;
  // Runs the dialog modally, owned by the active window; the end code, or
  // -1 when the dialog cannot be made.
  INT_PTR run(int resourceId);

 protected:
  HWND window() const { return window_; }
  void end(INT_PTR code) { EndDialog(window_, code); }

  virtual void on_init() {}
  // True when the command was handled.
  virtual bool on_command(int id, int notification) = 0;
  virtual bool on_notify(NMHDR*) { return false; }
  // Any other message; its dialog-procedure result (FALSE: not handled).
  virtual INT_PTR on_message(UINT, WPARAM, LPARAM) { return FALSE; }

  // Control helpers.
  HWND item(int id) const { return GetDlgItem(window_, id); }
  void set_text(int id, const char* text) const;
  std::string text(int id) const;
  // Reads at most size - 1 characters into a caller's secret buffer.
  void read_secret(int id, char* out, std::size_t size) const;
  void clear_secret(int id) const;
  void limit(int id, std::size_t characters) const;
  void show(int id, bool visible) const;
  void enable(int id, bool enabled) const;

 private:
  static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
};

}  // namespace dialogs
