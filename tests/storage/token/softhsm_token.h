// A SoftHSM2 token of the test program's own, made once in a temporary
// folder that SOFTHSM2_CONF points to.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "command.h"
#include "storage/config/cm_context.h"
#include "storage/token/token_handling.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace softhsm {

inline constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr const char* kPin = "1234";

// The token, made once for the program: true when SoftHSM2 is here.
inline bool softhsm_token() {
  static tk_test::TempDir folder;
  static const bool ready = [] {
    if (std::ifstream(kModule).fail()) return false;
    const std::string tokens = folder.file("tokens");
    const std::string conf = folder.file("softhsm2.conf");
    std::ofstream(conf) << "directories.tokendir = " << tokens
                        << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    setenv("SOFTHSM2_CONF", conf.c_str(), 1);
    if (peers_test::run({"mkdir", "-p", tokens}).status != 0) return false;
    return peers_test::run({"softhsm2-util", "--init-token", "--free", "--label", "toolkit",
                            "--so-pin", "87654321", "--pin", kPin})
               .status == 0;
  }();
  return ready;
}

// A test with a toolkit context and certificate-manager context whose
// process-wide token binding is closed when it ends.
class TokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!softhsm_token()) GTEST_SKIP() << "SoftHSM2 is not installed here";
    ctx_ = tk_test::new_context();
    ctx_->certMgrCtx = &cm_;
  }
  void TearDown() override {
    if (ctx_ == nullptr) return;
    T_ClosePkcs11Token(ctx_.get());
    ctx_->certMgrCtx = nullptr;
  }

  T_CERTMGR_CONTEXT cm_{};
  tk_test::ContextPtr ctx_;
};

}  // namespace softhsm
