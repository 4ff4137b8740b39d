// The never-shown main window: it owns the tray icon and the control and
// carries out the menu's commands.
#pragma once

#include <windows.h>

#include "tray/win32/control_client.h"
#include "tray/win32/tray_icon.h"

namespace tray::win32 {

inline constexpr char kMainFrameClass[] = "AxMOVRATrayFrame";
inline constexpr char kMainFrameTitle[] = "TravoMOVRA TRAY";

class MainFrame {
 public:
  // Makes the hidden window, starts the icon and creates the control by
  // clsid; the window (nullptr when it could not be made).
  HWND create(const CLSID& clsid);
  ~MainFrame();

  ControlClient& control() { return control_; }
  TrayIcon& tray() { return tray_; }
  HWND window() const { return window_; }

  // What a command id sent as kTrayCommandMessage does.
  void on_tray_command(int id);

 private:
  friend LRESULT CALLBACK main_frame_proc(HWND, UINT, WPARAM, LPARAM);
  void on_create(const CLSID& clsid);

  HWND window_ = nullptr;
  ControlClient control_;
  TrayIcon tray_;
};

}  // namespace tray::win32
