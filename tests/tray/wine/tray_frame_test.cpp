// The tray's main window with the real control: its menu commands reach the
// control's methods, which answer with the control's last error code.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "control/dialogs/dialog_driver.h"
#include "support/control_configuration.h"
#include "support/test_paths.h"
#include "tray/tray_logic.h"
#include "tray/win32/main_frame.h"
#include "ui/scripted_ui.h"

namespace tray::win32 {
namespace {

constexpr DISPID kDispidGetErrorCode = 11;

class TrayFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    tk_test::install_control_configuration(TK_CONFIG_DEFAULTS_DIR);
    library_ = LoadLibraryA(tk_test::native_path(TK_CONTROL_DLL).c_str());
    ASSERT_NE(library_, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(library_, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }
  static void TearDownTestSuite() {
    FreeLibrary(library_);
    OleUninitialize();
  }
  static int last_error(MainFrame& frame) {
    int code = -12345;
    EXPECT_TRUE(frame.control().invoke(kDispidGetErrorCode, &code));
    return code;
  }
  // Sends a menu command whose dialog opens modally on this thread, cancels
  // the first dialog that shows and gives back its caption ("" when none
  // showed within two minutes).
  static std::wstring caption_of_cancelled_dialog(MainFrame& frame, WPARAM command) {
    const DWORD self = GetCurrentThreadId();
    std::wstring caption;
    std::thread canceller([self, &caption] {
      HWND found = tk_test::wait_for_dialog(self);
      if (found == nullptr) return;
      wchar_t text[128] = {};
      GetWindowTextW(found, text, 128);
      caption = text;
      PostMessageA(found, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageA(frame.window(), kTrayCommandMessage, command, 0);
    canceller.join();
    return caption;
  }
  static HMODULE library_;
};
HMODULE TrayFrameTest::library_ = nullptr;

TEST_F(TrayFrameTest, MenuCommandsCallTheControlsMethods) {
  ui::ScriptedUi boxes;
  MainFrame frame;
  ASSERT_NE(frame.create(kControlClsid), nullptr);
  ASSERT_TRUE(frame.control().created());
  EXPECT_TRUE(frame.tray().running());
  EXPECT_EQ(last_error(frame), 0);
  // The manager and the settings open the control's dialogs; cancelled,
  // the manager stores 0 and the settings -1.
  EXPECT_EQ(caption_of_cancelled_dialog(frame, kCmdCertManager), L"인증서 관리");
  EXPECT_EQ(last_error(frame), 0);
  EXPECT_EQ(caption_of_cancelled_dialog(frame, kCmdSettings), L"환경 설정");
  EXPECT_EQ(last_error(frame), -1);
  EXPECT_TRUE(boxes.boxes.empty());
  SendMessageA(frame.window(), kTrayCommandMessage, kCmdExit, 0);
  EXPECT_EQ(frame.window(), nullptr);
  EXPECT_FALSE(frame.tray().running());
}

TEST_F(TrayFrameTest, WithoutTheControlTheCommandsSaySo) {
  ui::ScriptedUi boxes;
  MainFrame frame;
  const CLSID nothing = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
  ASSERT_NE(frame.create(nothing), nullptr);
  EXPECT_FALSE(frame.control().created());
  SendMessageA(frame.window(), kTrayCommandMessage, kCmdCertManager, 0);
  SendMessageA(frame.window(), kTrayCommandMessage, kCmdSettings, 0);
  EXPECT_EQ(boxes.boxes.size(), 2u);
  SendMessageA(frame.window(), kTrayCommandMessage, 12345, 0);  // ignored
  EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST_F(TrayFrameTest, ASecondStartChangesNothing) {
  MainFrame frame;
  ASSERT_NE(frame.create(kControlClsid), nullptr);
  HWND window = frame.tray().window();
  static constexpr int kIds[4] = {1, 2, 3, 4};
  frame.tray().start(999, nullptr, nullptr, kIds);
  EXPECT_EQ(frame.tray().window(), window);
  EXPECT_TRUE(frame.tray().running());
  frame.tray().stop();
  EXPECT_FALSE(frame.tray().running());
  frame.tray().stop();  // a stopped icon stays stopped
}

}  // namespace
}  // namespace tray::win32
