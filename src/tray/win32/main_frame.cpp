/*
 * Runs a hidden window that turns menu choices into calls on the control, an about box or the end
 * of the program. Creating the window sends WM_CREATE, whose handler binds the MainFrame to the
 * window, starts the tray icon and then creates the control. Later commands arrive as
 * kTrayCommandMessage; tray::on_tray_command picks an action from the id and from whether the
 * control exists, and the frame carries it out. Destroying the window stops the icon first and
 * then posts the quit message that ends the message loop.
 */
#include "tray/win32/main_frame.h"

#include "tray/tray_logic.h"
#include "tray/win32/tray_resources.h"
#include "ui/ui.h"

namespace tray::win32 {
namespace {

// 보안모듈을 불러오지 못했습니다. 프로그램을 다시 설치하시기 바랍니다.
constexpr char kControlMissingText[] =
    "\xba\xb8\xbe\xc8\xb8\xf0\xb5\xe2\xc0\xbb \xba\xd2\xb7\xaf\xbf\xc0\xc1\xf6 "
    "\xb8\xf8\xc7\xdf\xbd\xc0\xb4\xcf\xb4\xd9. "
    "\xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5\xc0\xbb \xb4\xd9\xbd\xc3 "
    "\xbc\xb3\xc4\xa1\xc7\xcf\xbd\xc3\xb1\xe2 \xb9\xd9\xb6\xf8\xb4\xcf\xb4\xd9.";

// Lives on the stack of MainFrame::create; the pointers stay valid because CreateWindowExA
// delivers WM_CREATE before it returns.
struct CreateArgs {
  MainFrame* frame;
  const CLSID* clsid;
};

INT_PTR CALLBACK about_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  // FALSE hands the message on to the dialog manager's default handling.
  return FALSE;
}

}  // namespace

LRESULT CALLBACK main_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* frame = reinterpret_cast<MainFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE: {
      auto* args =
          static_cast<CreateArgs*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(args->frame));
      // Set before on_create, which passes window_ to the tray icon as the target of its commands.
      args->frame->window_ = window;
      args->frame->on_create(*args->clsid);
      return 0;
    }
    case kTrayCommandMessage:
      if (frame != nullptr) frame->on_tray_command(static_cast<int>(wparam));
      return 0;
    case WM_DESTROY:
      if (frame != nullptr) {
        frame->tray_.stop();
        // Cleared so that ~MainFrame does not destroy the window a second time.
        frame->window_ = nullptr;
      }
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

HWND MainFrame::create(const CLSID& clsid) {
  static bool registered = false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = main_frame_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = kMainFrameClass;
    registered = RegisterClassA(&wc) != 0;
  }
  CreateArgs args{this, &clsid};
  CreateWindowExA(0, kMainFrameClass, kMainFrameTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &args);
  // main_frame_proc has filled window_ during the call above; it is still nullptr when creation
  // failed.
  return window_;
}

MainFrame::~MainFrame() {
  tray_.stop();
  if (window_ != nullptr) DestroyWindow(window_);
}

void MainFrame::on_create(const CLSID& clsid) {
  static constexpr int kAnimation[4] = {IDI_TRAY_0, IDI_TRAY_1, IDI_TRAY_2, IDI_TRAY_3};
  tray_.start(IDR_TRAYMENU, nullptr, window_, kAnimation);
  bool created = control_.create(clsid);
  tray_.set_control_created(created);
}

void MainFrame::on_tray_command(int id) {
  CommandResult what = tray::on_tray_command(id, control_.created());
  switch (what.action) {
    case Action::invoke_control:
      control_.invoke(what.dispid, nullptr);  // the control's dialogs run inside the call
      break;
    case Action::control_missing:
      ui::current().message_box(kControlMissingText, kMainFrameTitle,
                                ui::kIconExclamation | ui::kTaskModal);
      break;
    case Action::about:
      DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), window_,
                      about_proc, 0);
      break;
    case Action::exit:
      DestroyWindow(window_);
      break;
    case Action::ignore:
      break;
  }
}

}  // namespace tray::win32
