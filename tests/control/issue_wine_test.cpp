// The issue, key recovery, key update and revocation in the Windows build,
// against the CMP test CA and the test directory that the native side
// starts beside this program (tests/peers/with_cmp_ca.py,
// tests/peers/with_directory.py), with the dialogs answered from a script.
// The sets live in the Wine prefix's own drive C:, which the other control
// tests share: what this program adds or changes there is put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/errors.h"
#include "control/issue/cmp_run.h"
#include "control/issue/issue_dialogs.h"
#include "control/library_start.h"
#include "control/media/media_choice.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "control_fixture.h"
#include "pki_drive.h"
#include "plat/file.h"
#include "scripted_dialogs.h"
#include "scripted_issue_dialogs.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "storage/config/config_common.h"
#include "support/control_configuration.h"
#include "support/test_peers.h"
#include "ui/scripted_ui.h"

namespace {

namespace fs = std::filesystem;

const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const char kPassword01[] = "Npki#Test01";
const std::string kIssued = "cn=cmpuser,ou=AccreditedCA,o=yessign,c=KR";
const char kNewPassword[] = "Issued#2026";
const std::string kUsers = "C:\\Program Files\\NPKI\\yessign\\USER\\";

std::string host_path(const std::string& unix) {
  std::string path = "Z:" + unix;
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  return path;
}

void copy_set(const std::string& dn) {
  const fs::path from = fs::path(tk_test::data_path("pki")) / "NPKI" / "yessign" / "USER" / dn;
  ASSERT_TRUE(plat::make_dirs(kUsers + dn));
  for (const auto& entry : fs::directory_iterator(from)) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::read_file(entry.path().string(), bytes), plat::FileStatus::ok);
    ASSERT_EQ(plat::write_file(kUsers + dn + "\\" + entry.path().filename().string(), bytes),
              plat::FileStatus::ok);
  }
}

class IssueFlows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tk_test::install_control_configuration(TK_CONFIG_DEFAULTS_DIR);
    const std::string ini = "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::read_file(ini, bytes), plat::FileStatus::ok);
    const std::string text =
        tk_test::configuration_with_yessign(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(plat::write_file(ini, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
              plat::FileStatus::ok);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(kUsers + kIssued, ignored);
    copy_set(kUser01);
  }

  void SetUp() override {
    const char* ca = std::getenv("TK_TEST_CMP_CA");
    if (ca == nullptr || !tk_test::directory_available())
      GTEST_SKIP() << "no CMP test CA or test directory was started for this program";
    copy_set(kUser01);
    if (AxStartOnce() == nullptr) {
      ASSERT_EQ(AxMOVRAInit(), 0);
    }
    T_CONTEXT* ctx = AxToolkitContext();
    ASSERT_NE(ctx, nullptr);
    T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
    ASSERT_NE(cfg, nullptr);
    const std::string address = ca;
    cfg->CMP_CMPPORT = std::atoi(address.substr(address.rfind(':') + 1).c_str());
    const tk_test::Endpoint& dir = tk_test::test_directory();
    T_FreeDirServerList(ctx);
    for (const char* base : {"o=KISA,c=KR", "o=yessign,c=KR"})
      ASSERT_EQ(T_AddDirServer(ctx, base, dir.host.c_str(), dir.port), 0);
    std::vector<uint8_t> root;
    ASSERT_EQ(plat::read_file(tk_test::data_path("pki/certs/npki-root.der"), root),
              plat::FileStatus::ok);
    CSSM_DATA rootData{static_cast<uint32_t>(root.size()), root.data()};
    ASSERT_EQ(T_SetTrustedRootCert(ctx, "root", nullptr, &rootData, nullptr, 0, ""), 0);
    ASSERT_EQ(T_SetInitialPolicies(ctx, "", 1), 0);
    // Under the root set here, not the product's stored one.
    AxSetCaCertValidator([](AxControl*, const CSSM_DATA* cert) {
      return T_ValidateCert(AxToolkitContext(), cert, T_USAGE_ENCRYPTION);
    });
  }

  void TearDown() override { AxSetCaCertValidator(nullptr); }

  // The kinds of the messages the CA has received so far.
  std::vector<std::string> messages() const {
    std::ifstream f(host_path(std::getenv("TK_TEST_CMP_LOG")));
    std::vector<std::string> kinds;
    for (std::string l; std::getline(f, l);)
      if (l.rfind("msg ", 0) == 0) kinds.push_back(l.substr(4, l.find(' ', 4) - 4));
    return kinds;
  }

  ui::ScriptedUi ui_;
  tk_test::ScriptedDialogs select_;
  tk_test::ScriptedIssueDialogs dialogs_;
  AxControl c_;
};

TEST_F(IssueFlows, IssueAndRecoveryStoreASetThatOpensWithItsNewPassword) {
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const std::size_t before = messages().size();
    dialogs_.passwords = {kNewPassword};
    ASSERT_EQ(AxIssueCert(&c_, "", "", 0, mode), 0) << (ui_.boxes.empty() ? "" : ui_.boxes.back().text);
    const std::vector<std::string> sent = messages();
    ASSERT_GE(sent.size(), before + 2);
    EXPECT_EQ(sent[before], "genm");
    EXPECT_EQ(sent[before + 1], mode == 1 ? "ir" : "krr");
    EXPECT_NE(AxOpenCertset(&c_, kIssued.c_str(), kPassword01, 1), 0);
    EXPECT_EQ(AxOpenCertset(&c_, kIssued.c_str(), kNewPassword, 1), 0);
    EXPECT_EQ(AxOpenCertset(&c_, kIssued.c_str(), kNewPassword, 2), 0);
  }
}

TEST_F(IssueFlows, KeyUpdateReplacesTheSetUnderItsPassword) {
  std::vector<uint8_t> before, after;
  ASSERT_EQ(plat::read_file(kUsers + kUser01 + "\\signCert.der", before), plat::FileStatus::ok);
  select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
  ASSERT_EQ(AxUpdateCert(&c_, 1), 0) << (ui_.boxes.empty() ? "" : ui_.boxes.back().text);
  EXPECT_EQ(select_.lastSelectionMode, 4);
  ASSERT_EQ(plat::read_file(kUsers + kUser01 + "\\signCert.der", after), plat::FileStatus::ok);
  EXPECT_NE(after, before);
  const std::vector<std::string> sent = messages();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "kur"), sent.end());
  EXPECT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
}

TEST_F(IssueFlows, RevocationKeepsTheSetAndSendsNothing) {
  const std::size_t before = messages().size();
  select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
  EXPECT_EQ(AxRevokeCert(&c_, 1), AXERR_REVOKE_NOT_SUPPORTED);
  EXPECT_EQ(select_.lastSelectionMode, 3);
  EXPECT_EQ(messages().size(), before);
  for (const char* item : {"signCert.der", "signPri.key", "kmCert.der", "kmPri.key"})
    EXPECT_TRUE(fs::exists(kUsers + kUser01 + "\\" + item)) << item;
  EXPECT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
}

}  // namespace
