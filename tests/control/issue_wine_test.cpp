// The issue, key recovery, key update, suspension and revocation in the
// Windows build, against the CMP test CA and the test directory that the
// native side starts beside this program (tests/peers/with_cmp_ca.py,
// tests/peers/with_directory.py), with the dialogs answered from a script.
// The sets live in the Wine prefix's own drive C:, which the other control
// tests share: what this program adds or changes there is put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

  std::vector<std::string> log() const {
    std::ifstream f(host_path(std::getenv("TK_TEST_CMP_LOG")));
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
  }
  // The kinds of the messages the CA has received so far.
  std::vector<std::string> messages() const {
    std::vector<std::string> kinds;
    for (const std::string& l : log())
      if (l.rfind("msg ", 0) == 0) kinds.push_back(l.substr(4, l.find(' ', 4) - 4));
    return kinds;
  }
  // The rest of the first line with the prefix after the last line that
  // starts with `after`.
  std::string value_after(const std::string& after, const std::string& prefix) const {
    const std::vector<std::string> lines = log();
    std::size_t from = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(after, 0) == 0) from = i;
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return lines[i].substr(prefix.size());
    return "";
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
    // The CA may log the previous flow's confirmation after the client has
    // gone on.
    std::size_t at = before;
    while (at < sent.size() && sent[at] == "pkiconf") ++at;
    ASSERT_GE(sent.size(), at + 2);
    EXPECT_EQ(sent[at], "genm");
    EXPECT_EQ(sent[at + 1], mode == 1 ? "ir" : "krr");
    EXPECT_NE(AxOpenCertset(&c_, kIssued.c_str(), kPassword01, 1), 0);
    EXPECT_EQ(AxOpenCertset(&c_, kIssued.c_str(), kNewPassword, 1), 0);
    EXPECT_EQ(AxOpenCertset(&c_, kIssued.c_str(), kNewPassword, 2), 0);
  }
  // The recovery (two key-management pairs) is confirmed with the current
  // pair's certificate key.
  const std::string key = value_after("msg krr", "kmcertkey ");
  EXPECT_FALSE(key.empty());
  // Nothing answers the confirmation: the CA logs it when it has read it.
  std::string confirmed;
  for (int i = 0; i < 100 && confirmed.empty(); ++i) {
    confirmed = value_after("msg krr", "conf ok ");
    if (confirmed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(confirmed, key);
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

struct RevokeStep {
  int mode;
  int result;
  bool kept;
};

// Suspended (kept), suspended again (refused by the CA: kept, its text
// shown), then revoked (deleted).
TEST_F(IssueFlows, SuspensionKeepsTheSetAndRevocationDeletesIt) {
  const RevokeStep steps[] = {{2, 0, true}, {2, AXERR_CUSTOM, true}, {1, 0, false}};
  for (const RevokeStep& r : steps) {
    SCOPED_TRACE(r.mode);
    const std::size_t before = messages().size();
    select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
    ui_.boxes.clear();
    EXPECT_EQ(AxRevokeCert(&c_, r.mode), r.result);
    EXPECT_EQ(select_.lastSelectionMode, r.mode == 1 ? 3 : 2);
    const std::vector<std::string> sent = messages();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before + 1], "rr");
    if (r.result != 0) {
      ASSERT_EQ(ui_.boxes.size(), 2u);
      EXPECT_NE(ui_.boxes[1].text.find("certificate already on hold"), std::string::npos);
    }
    for (const char* item : {"signCert.der", "signPri.key", "kmCert.der", "kmPri.key"})
      EXPECT_EQ(fs::exists(kUsers + kUser01 + "\\" + item), r.kept) << item;
  }
  EXPECT_EQ(value_after("rr ", "rr signature "), "ok 1.2.840.113549.1.1.5");
}

}  // namespace
