/*
 * Runs a dialog object on top of the Win32 modal dialog calls. run() passes the object's address
 * to the window, procedure() stores it there on WM_INITDIALOG, and later messages are sent through
 * it to the virtual handlers. The resource module is shared by all dialogs and must be set before
 * the first run().
 */
#include "control/dialogs/dialog_base.h"

#include <commctrl.h>

#include <cstring>

#include "plat/secure.h"

namespace dialogs {
namespace {

HINSTANCE module = nullptr;

}  // namespace

HINSTANCE resource_module() { return module; }
void set_resource_module(HINSTANCE m) { module = m; }

INT_PTR DialogBase::run(int resourceId) {
  return DialogBoxParamA(module, MAKEINTRESOURCEA(resourceId), GetActiveWindow(),
                         &DialogBase::procedure, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK DialogBase::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<DialogBase*>(lparam);
    // The pointer is stored before on_init, so notifications that controls send while being filled
    // already reach the object.
    SetWindowLongPtrA(window, DWLP_USER, lparam);
    self->window_ = window;
    self->on_init();
    return TRUE;
  }
  auto* self = reinterpret_cast<DialogBase*>(GetWindowLongPtrA(window, DWLP_USER));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return self->on_command(LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case WM_NOTIFY:
      return self->on_notify(reinterpret_cast<NMHDR*>(lparam)) ? TRUE : FALSE;
    default:
      return self->on_message(message, wparam, lparam);
  }
}

void DialogBase::set_text(int id, const char* t) const { SetDlgItemTextA(window_, id, t); }

std::string DialogBase::text(int id) const {
  const int n = GetWindowTextLengthA(item(id));
  // One byte more than the reported length leaves room for the null. The reported length can
  // exceed the real one, so the string is cut at the null afterwards.
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  GetDlgItemTextA(window_, id, out.data(), static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

void DialogBase::read_secret(int id, char* out, std::size_t size) const {
  // Wiping first removes an earlier, longer secret and leaves an empty string if the read fails.
  plat::secure_wipe(out, size);
  GetDlgItemTextA(window_, id, out, static_cast<int>(size));
}

void DialogBase::clear_secret(int id) const { SetDlgItemTextA(window_, id, ""); }

void DialogBase::limit(int id, std::size_t characters) const {
  SendDlgItemMessageA(window_, id, EM_LIMITTEXT, characters, 0);
}

void DialogBase::show(int id, bool visible) const {
  ShowWindow(item(id), visible ? SW_SHOW : SW_HIDE);
}

void DialogBase::enable(int id, bool enabled) const { EnableWindow(item(id), enabled); }

}  // namespace dialogs
