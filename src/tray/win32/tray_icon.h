// The notification-area icon: a hidden window that receives the icon's
// messages and shows the menu, and a thread that animates the icon.
#pragma once

#include <windows.h>

namespace tray::win32 {

class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon() { stop(); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon and starts the animation; nothing when already running.
  // Menu commands go to command_target as kTrayCommandMessage.
  void start(int icon_and_menu_id, HWND owner, HWND command_target, const int (&animation_ids)[4]);
  // Ends the animation (waiting for its thread) and removes the icon.
  void stop();
  bool running() const { return running_; }
  HWND window() const { return window_; }
  // Greys the control's items of the menu when the control is missing.
  void set_control_created(bool created) { control_created_ = created; }

  void set_icon(HICON icon);

 private:
  friend LRESULT CALLBACK tray_window_proc(HWND, UINT, WPARAM, LPARAM);
  friend DWORD WINAPI animate_tray_icon(void*);

  bool create_tray_window(HWND owner);
  BOOL notify_icon(DWORD message, HICON icon, const char* tip);
  void on_tray_notify(LPARAM event);
  void on_command(WPARAM id);

  int animation_ids_[4] = {};
  int icon_and_menu_id_ = 0;
  bool running_ = false;
  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  HWND command_target_ = nullptr;
  UINT id_ = 1;
  char tooltip_[128] = {};
  char status_[128] = {};
  HANDLE stop_event_ = nullptr;
  HANDLE done_event_ = nullptr;
  HANDLE thread_ = nullptr;
  bool control_created_ = true;
};

}  // namespace tray::win32
