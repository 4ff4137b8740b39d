/*
 * Keeps an animated icon in the notification area and opens its popup menu on a left double-click
 * or a right click. start makes a hidden window, adds the icon and launches a thread that replaces
 * the picture each second; stop signals that thread, waits for its answer and removes the icon.
 * The shell reports mouse events to the hidden window, whose procedure finds the object through
 * g_icon. A menu choice returns to the same window as WM_COMMAND when no owner was given, and is
 * passed on to command_target_.
 */
#include "tray/win32/tray_icon.h"

#include <shellapi.h>

#include <cstring>

#include "tray/tray_logic.h"

namespace tray::win32 {
namespace {

constexpr char kWindowClass[] = "RAVUDOZEDIDIDAZADUR";
TrayIcon* g_icon = nullptr;  // the window's object, one for the process

HICON load_icon(int id) {
  return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON,
                                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                       0));
}

}  // namespace

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      g_icon = static_cast<TrayIcon*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
      break;
    case WM_COMMAND:
      if (g_icon != nullptr) g_icon->on_command(wparam);
      return 0;
    case kTrayNotifyMessage:
      if (g_icon != nullptr) g_icon->on_tray_notify(lparam);
      return 0;
    case WM_PAINT: {
      // BeginPaint and EndPaint validate the update region; without them Windows would keep
      // sending WM_PAINT.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Shows the next icon each second until stop is signalled.
DWORD WINAPI animate_tray_icon(void* parameter) {
  auto* icon = static_cast<TrayIcon*>(parameter);
  Animation animation;
  // One wait serves as both the one-second tick and the stop check, so a stop request ends the
  // pause at once.
  while (WaitForSingleObject(icon->stop_event_, 1000) == WAIT_TIMEOUT) {
    int id = animation.next_icon();
    // Turns the icon number into an index of animation_ids_: 238 gives 0, 236 gives 1, 237 gives 2
    // and the rest 3.
    int slot = id == 238 ? 0 : id == 236 ? 1 : id == 237 ? 2 : 3;
    icon->set_icon(load_icon(icon->animation_ids_[slot]));
  }
  SetEvent(icon->done_event_);
  return 0;
}

bool TrayIcon::create_tray_window(HWND owner) {
  static bool registered = false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!registered) {
    WNDCLASSA wc = {};
    wc.style = 0x4003;  // CS_VREDRAW | CS_HREDRAW | CS_GLOBALCLASS
    wc.lpfnWndProc = tray_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = kWindowClass;
    registered = RegisterClassA(&wc) != 0;
  }
  window_ = CreateWindowExA(0, kWindowClass, "", WS_OVERLAPPEDWINDOW | (owner ? WS_CHILD : 0), 0, 0,
                            0, 0, owner, nullptr, instance, this);
  if (window_ == nullptr) return false;
  ShowWindow(window_, SW_HIDE);
  owner_ = owner ? owner : window_;
  std::strcpy(tooltip_, kTooltip);
  return true;
}

BOOL TrayIcon::notify_icon(DWORD message, HICON icon, const char* tip) {
  NOTIFYICONDATAA data = {};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = window_;
  data.uID = id_;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayNotifyMessage;
  data.hIcon = icon;
  if (tip != nullptr) {
    std::strncpy(data.szTip, tip, kTipBytes - 1);
    data.szTip[kTipBytes - 1] = '\0';
  }
  BOOL ok = Shell_NotifyIconA(message, &data);
  // The icon is consumed here: the shell keeps its own copy, and load_icon makes a new one for
  // every frame, so leaving it would leak a handle each second.
  if (icon != nullptr) DestroyIcon(icon);
  return ok;
}

void TrayIcon::set_icon(HICON icon) {
  notify_icon(NIM_MODIFY, icon, tip_text(tooltip_, status_).c_str());
}

void TrayIcon::start(int icon_and_menu_id, HWND owner, HWND command_target,
                     const int (&animation_ids)[4]) {
  if (running_) return;
  icon_and_menu_id_ = icon_and_menu_id;
  std::memcpy(animation_ids_, animation_ids, sizeof(animation_ids_));
  command_target_ = command_target;
  // stop leaves the window in place, so a later start reuses it.
  if (window_ == nullptr && !create_tray_window(owner)) return;
  notify_icon(NIM_ADD, nullptr, nullptr);
  set_icon(load_icon(animation_ids_[0]));
  stop_event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  done_event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, animate_tray_icon, this, 0, nullptr);
  running_ = true;
}

void TrayIcon::stop() {
  if (!running_) return;
  SetEvent(stop_event_);
  // Without a thread nobody signals done_event_, and the wait would never end.
  if (thread_ != nullptr) {
    WaitForSingleObject(done_event_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  CloseHandle(stop_event_);
  CloseHandle(done_event_);
  // Removed only after the thread has finished its loop, so no NIM_MODIFY from it can follow the
  // NIM_DELETE.
  notify_icon(NIM_DELETE, nullptr, nullptr);
  running_ = false;
}

void TrayIcon::on_tray_notify(LPARAM event) {
  SetForegroundWindow(window_);
  if (event != WM_LBUTTONDBLCLK && event != WM_RBUTTONUP) return;
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(icon_and_menu_id_));
  if (menu == nullptr) return;
  HMENU popup = GetSubMenu(menu, 0);
  for (int id : {kCmdSettings, kCmdCertManager}) {
    EnableMenuItem(
        popup, id,
        MF_BYCOMMAND | (menu_item_enabled(id, control_created_) ? MF_ENABLED : MF_GRAYED));
  }
  POINT at;
  GetCursorPos(&at);
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, owner_, nullptr);
  // Together with SetForegroundWindow above, this empty message is the usual way to make a tray
  // menu close when the user clicks elsewhere.
  PostMessageA(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

void TrayIcon::on_command(WPARAM id) {
  // Sent, not posted: the call returns once the target has carried out the command.
  if (command_target_ != nullptr) SendMessageA(command_target_, kTrayCommandMessage, LOWORD(id), 0);
}

}  // namespace tray::win32
