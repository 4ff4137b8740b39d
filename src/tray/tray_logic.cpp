/*
 * Decides what the tray's commands, menu, icon animation and tip should do, without touching a
 * window. Callers act on the returned values.
 */
#include "tray/tray_logic.h"

namespace tray {

CommandResult on_tray_command(int id, bool control_created) {
  switch (id) {
    case kCmdSettings:
      return control_created ? CommandResult{Action::invoke_control, kDispidSetCommonInfo}
                             : CommandResult{Action::control_missing};
    case kCmdCertManager:
      return control_created ? CommandResult{Action::invoke_control, kDispidManagementCert}
                             : CommandResult{Action::control_missing};
    case kCmdAbout:
      return {Action::about};
    case kCmdExit:
      return {Action::exit};
    default:
      return {Action::ignore};
  }
}

// Independent of on_tray_command, which still maps the settings command to a control call if one
// arrives.
bool menu_item_enabled(int id, bool control_created) {
  if (id == kCmdSettings) return false;
  if (id == kCmdCertManager) return control_created;
  return true;
}

int Animation::next_icon() {
  static constexpr int kOrder[4] = {238, 236, 237, 239};
  int icon = kOrder[index_];
  index_ = (index_ + 1) % 4;
  return icon;
}

// A 21-byte tooltip and the 3-byte separator leave 39 of the 63 bytes for the status; the end is
// cut first.
std::string tip_text(std::string_view tooltip, std::string_view status) {
  std::string tip(tooltip);
  if (!status.empty()) {
    tip += " - ";
    tip += status;
  }
  if (tip.size() > kTipBytes - 1) tip.resize(kTipBytes - 1);
  return tip;
}

}  // namespace tray
