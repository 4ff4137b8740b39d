/*
 * Creates the progress dialog on the first successful open and keeps it for later ones, since hide
 * only takes it off the screen. The methods empty the message queue themselves through pump, so
 * the window can paint while the caller is busy.
 */
#include "setup/win32/progress_window.h"

#include <commctrl.h>

#include "setup/win32/resources.h"

namespace setup::win32 {
namespace {

INT_PTR CALLBACK progress_proc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(window, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, 100);
    return TRUE;
  }
  return FALSE;
}

// Lets the window draw itself between the steps.
void pump() {
  MSG msg;
  // The null window takes messages for all windows of this thread, so the owner's handlers can run
  // in here too.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

bool ProgressWindow::open(HWND owner, const std::string& title) {
  if (window_ == nullptr) {
    window_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), owner,
                                 progress_proc, 0);
  }
  if (window_ == nullptr) return false;
  if (!title.empty()) SetWindowTextA(window_, title.c_str());
  ShowWindow(window_, SW_SHOW);
  pump();
  return true;
}

void ProgressWindow::set_progress(const std::string& text, int position) {
  // Progress reported without an open window is dropped, so a failed open does not stop the
  // caller.
  if (window_ == nullptr) return;
  SendDlgItemMessageA(window_, IDC_PROGRESS_BAR, PBM_SETPOS, position, 0);
  SetDlgItemTextA(window_, IDC_PROGRESS_TEXT, text.c_str());
  pump();
}

void ProgressWindow::hide() {
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
  pump();
}

}  // namespace setup::win32
