/*
 * Checks the tray's decisions without a window or a real control, whose presence is passed in as a
 * plain bool: command results, enabled menu items, icon order and tip length.
 */
#include "tray/tray_logic.h"

#include <gtest/gtest.h>

namespace tray {
namespace {

TEST(TrayLogicTest, CommandsReachTheControlOnlyWhenItWasCreated) {
  struct Case {
    int id;
    bool created;
    Action action;
    int dispid;
  } cases[] = {
      {kCmdSettings, true, Action::invoke_control, 2},
      {kCmdCertManager, true, Action::invoke_control, 8},
      {kCmdSettings, false, Action::control_missing, 0},
      {kCmdCertManager, false, Action::control_missing, 0},
      {kCmdAbout, false, Action::about, 0},
      {kCmdExit, false, Action::exit, 0},
      {32770, true, Action::ignore, 0},
      {0, true, Action::ignore, 0},
  };
  // The dispid counts only with invoke_control and must be 0 otherwise; unknown ids are ignored
  // even with a control.
  for (const auto& c : cases) {
    CommandResult r = on_tray_command(c.id, c.created);
    EXPECT_EQ(r.action, c.action) << c.id << " " << c.created;
    EXPECT_EQ(r.dispid, c.dispid) << c.id;
  }
}

TEST(TrayLogicTest, SettingsAreAlwaysGreyedAndTheManagerWithoutAControl) {
  // Settings stays greyed even with a control, though on_tray_command still maps its id to a call.
  EXPECT_FALSE(menu_item_enabled(kCmdSettings, true));
  EXPECT_TRUE(menu_item_enabled(kCmdCertManager, true));
  EXPECT_FALSE(menu_item_enabled(kCmdCertManager, false));
  EXPECT_TRUE(menu_item_enabled(kCmdAbout, false));
  EXPECT_TRUE(menu_item_enabled(kCmdExit, false));
}

TEST(TrayLogicTest, AnimationCyclesThroughTheFourIcons) {
  Animation a;
  std::vector<int> seen;
  for (int i = 0; i < 9; ++i) seen.push_back(a.next_icon());
  // Nine steps cover two full cycles, so the wrap from 239 to 238 shows twice.
  EXPECT_EQ(seen, (std::vector<int>{238, 236, 237, 239, 238, 236, 237, 239, 238}));
}

TEST(TrayLogicTest, TipFitsTheNotificationRecord) {
  EXPECT_EQ(tip_text(kTooltip, ""), kTooltip);
  EXPECT_EQ(tip_text(kTooltip, "busy"), std::string(kTooltip) + " - busy");
  // The limit of 63 holds whether the tip or the appended status is too long.
  EXPECT_EQ(tip_text(std::string(100, 'x'), "").size(), 63u);
  EXPECT_EQ(tip_text(kTooltip, std::string(80, 's')).size(), 63u);
}

}  // namespace
}  // namespace tray
