// What the tray program does, apart from its windows: the menu's commands
// and what each one leads to, the order of the animation icons and the
// tooltip. win32/ puts it on the screen.
#pragma once

#include <string>
#include <string_view>

namespace tray {

inline constexpr unsigned kTrayNotifyMessage = 2028;  // the notification area calls back with it
inline constexpr unsigned kTrayCommandMessage =
    2337;  // a menu command for the main window, id in wParam
inline constexpr int kMenuId = 232;
inline constexpr int kCmdSettings = 32768;
inline constexpr int kCmdAbout = 32769;
inline constexpr int kCmdCertManager = 32771;
inline constexpr int kCmdExit = 32772;
inline constexpr int kIconFirst = 238;  // the icon shown at the start
inline constexpr int kTipBytes = 64;    // of the notification record, with the NUL
inline constexpr char kTooltip[] = "MOVRA Security Module";

// Dispatch ids of the control's settings and manager methods.
inline constexpr int kDispidSetCommonInfo = 2;
inline constexpr int kDispidManagementCert = 8;

enum class Action { ignore, invoke_control, control_missing, about, exit };

struct CommandResult {
  Action action;
  int dispid = 0;  // for invoke_control
};

// What a command sent to the main window does; the control's commands
// need a created control.
CommandResult on_tray_command(int id, bool control_created);

// Whether a menu item can be chosen: the settings item never, the manager
// only with a created control.
bool menu_item_enabled(int id, bool control_created);

// The animation's icons: 238, 236, 237, 239, then again from 238.
class Animation {
 public:
  int next_icon();

 private:
  int index_ = 0;
};

// The tip shown: the tooltip, or "tooltip - status" with a status, cut to
// what the notification record holds (63 bytes).
std::string tip_text(std::string_view tooltip, std::string_view status);

}  // namespace tray
