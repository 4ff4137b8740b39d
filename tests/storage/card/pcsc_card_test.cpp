// Direct card access through the real PC/SC service: a private pcscd with
// vsmartcard's virtual reader and the card emulator of tests/peers on its
// socket (native builds; Wine's WinSCard is a stub).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "card_fixture.h"
#include "env/alloc.h"
#include "storage/card/card_files.h"
#include "storage/card/direct_card.h"
#include "storage/media/media_items.h"
#include "support/test_peers.h"

namespace {

using tk_test::Bytes;
using tk_test::pattern;
using tk_test::view;

// The card, started once for the program; null when pcscd cannot run here.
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

class Pcsc : public ::testing::Test {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_PEERS();
    if (virtual_card() == nullptr) GTEST_SKIP() << "pcscd with the virtual reader cannot run here";
    cm_ = tk_.cm();
    cm_->directPcsc = 1;
    // The service takes a moment to see the card after a reader appears.
    for (int i = 0; i < 50 && TI_DirectCheckCard(cm_) != 0; ++i) {}
    ASSERT_EQ(TI_DirectCheckCard(cm_), 0);
  }
  void TearDown() override {
    if (cm_ != nullptr) cm_->directPcsc = 0;
  }
  int read(const char* file, Bytes* out, const char* pin = "1234") {
    out->assign(3000, 0);
    CSSM_DATA data{3000, out->data()};
    const int rc = TI_ReadCardFile(cm_, 0, file, pin, &data);
    out->resize(rc == 0 ? data.Length : 0);
    return rc;
  }

  tk_test::StartedToolkit tk_;
  T_CERTMGR_CONTEXT* cm_ = nullptr;
};

TEST_F(Pcsc, FilesRoundTripThroughTheService) {
  EXPECT_EQ(TI_DirectVerifyPin(cm_, "1234"), 0);
  EXPECT_EQ(TI_DirectVerifyPin(cm_, "4321"), -1);
  const Bytes cert = pattern(1456, 3);
  CSSM_DATA d = view(cert);
  ASSERT_EQ(TI_WriteCardFile(cm_, 0, "F404", "1234", &d), 0);
  Bytes back;
  ASSERT_EQ(read("F404", &back), 0);
  EXPECT_EQ(back, cert);
  EXPECT_EQ(read("F404", &back, "4321"), -1);
  // Updated in place the second time, shorter.
  const Bytes shorter = pattern(60, 4);
  d = view(shorter);
  ASSERT_EQ(TI_WriteCardFile(cm_, 0, "F404", "1234", &d), 0);
  ASSERT_EQ(read("F404", &back), 0);
  EXPECT_EQ(back, shorter);
  ASSERT_EQ(TI_ClearCardFile(cm_, 0, "F404", "1234"), 0);
  ASSERT_EQ(read("F404", &back), 0);
  EXPECT_EQ(back, Bytes(60, 0));  // as long as what it held
}

TEST_F(Pcsc, SigningKeyAndItsExtraFileAsMediaItems) {
  T_MEDIA_INFO mi{};
  mi.mediaKind = 3;
  std::string("1234").copy(mi.pin, sizeof mi.pin - 1);
  Bytes vid = pattern(20, 7);
  mi.vidRandom = T_MEDIA_BYTES{20, vid.data()};
  const Bytes key = pattern(728, 5);
  const CSSM_DATA d = view(key);
  ASSERT_EQ(T_WriteMediaItem(tk_.get(), &mi, 1, 1, &d), 0);
  CSSM_DATA out{0, nullptr};
  ASSERT_EQ(T_ReadMediaItem(tk_.get(), &mi, 1, 1, &out), 0);
  EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), key);
  T_Free(nullptr, out.Data);
  Bytes back;
  ASSERT_EQ(read("F305", &back), 0);
  EXPECT_EQ(back, vid);
  std::string("0000").copy(mi.pin, sizeof mi.pin - 1);
  EXPECT_EQ(T_ReadMediaItem(tk_.get(), &mi, 1, 1, &out), 40019);
}

}  // namespace
