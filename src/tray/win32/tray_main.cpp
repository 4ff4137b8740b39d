// AxMOVRATray.exe: keeps the control in a process of its own behind an icon
// in the notification area.
#include <windows.h>

#include <objbase.h>

#include "tray/win32/main_frame.h"
#include "ui/ui.h"

namespace {

// Message boxes of the tray: no owner, the flags as given.
class TrayUi final : public ui::Ui {
 public:
  int message_box(const char* text, const char* caption, unsigned flags) override {
    return MessageBoxA(nullptr, text, caption, flags);
  }
  std::unique_ptr<ui::WaitWindow> open_wait_window(const char*) override { return nullptr; }
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (FAILED(OleInitialize(nullptr))) return 1;
  TrayUi tray_ui;
  ui::install(&tray_ui);
  int code = 0;
  {
    tray::win32::MainFrame frame;
    if (frame.create(tray::win32::kControlClsid) == nullptr) {
      code = 1;
    } else {
      ShowWindow(frame.window(), SW_HIDE);
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }
  ui::install(nullptr);
  OleUninitialize();
  return code;
}
