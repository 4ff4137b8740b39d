// A smart card opened through the real PC/SC service: a private pcscd with
// the virtual reader and the card emulator of tests/peers (native builds).
// A program of its own: the PC/SC client keeps the service it reached first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/library_start.h"
#include "control/media/medium_access.h"
#include "control_fixture.h"
#include "media_scripts.h"
#include "storage/card/direct_card.h"
#include "storage/config/cm_context.h"
#include "support/test_peers.h"

namespace {

tk_test::PeerProcess* virtual_card() {
  static tk_test::TempDir run;
  static std::unique_ptr<tk_test::PeerProcess> card = [] {
    std::unique_ptr<tk_test::PeerProcess> p;
    try {
      p = std::make_unique<tk_test::PeerProcess>(
          std::vector<std::string>{tk_test::peers_path("pcsc_card.py"), "--run-dir", run.path()});
    } catch (const std::exception&) {
      return p;
    }
    setenv("PCSCLITE_CSOCK_NAME", (run.path() + "/pcscd.comm").c_str(), 1);
    return p;
  }();
  return card.get();
}

TEST(MediumAccessPcsc, ACardInTheReaderIsOpenedDirectly) {
  TK_SKIP_WITHOUT_PEERS();
  if (virtual_card() == nullptr) GTEST_SKIP() << "pcscd with the virtual reader cannot run here";
  tk_test::ControlDrive drive;
  ui::ScriptedUi ui;
  tk_test::ScriptedPrompts prompts;
  // No card library at all: only the reader can answer.
  const std::string ini = drive.toolkit_file("AxMOVRA.ini");
  std::string text = tk_test::read_bytes(ini);
  text.replace(text.find("DLL1=SmartCard.dll\r\n"), 20, "DLL1=Missing.dll\r\n");
  tk_test::write_bytes(ini, text);
  ASSERT_EQ(AxMOVRAInit(), 0);
  T_CONTEXT* ctx = AxToolkitContext();
  // The service takes a moment to see the card after a reader appears,
  // longer when another pcscd has just stopped: wait for it, with a deadline.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (TI_DirectCheckCard(TI_CertMgrOf(ctx)) != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  T_MEDIA_NODE card{};
  card.kind = T_MEDIA_SMARTCARD;
  prompts.answers = {{AX_END_OK, "1234"}};
  EXPECT_EQ(AxOpenMedia(ctx, &card, 1), 0);
  EXPECT_EQ(TI_CertMgrOf(ctx)->directPcsc, 1) << "direct mode stays on";
  EXPECT_STREQ(card.devicePin, "1234");
  T_MEDIA_NODE csp{};
  csp.kind = T_MEDIA_CSP;
  EXPECT_EQ(AxOpenMedia(ctx, &csp, 0), 0);
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
