// The issue, key recovery, update and revocation operations end to end
// against the project's CMP test CA (tests/peers/cmp_ca.py), with the test
// directory behind the validation of the CA's certificates, the dialogs and
// boxes answered from a script, and the sets on a mapped drive C:. What the
// CA issued is checked with `openssl verify` against the test root, and the
// stored set is opened again with its new password.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "control/errors.h"
#include "control/issue/cmp_run.h"
#include "control/issue/issue_dialogs.h"
#include "control/library_start.h"
#include "control/media/media_choice.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "control_fixture.h"
#include "env/messages.h"
#include "pki_drive.h"
#include "scripted_dialogs.h"
#include "scripted_issue_dialogs.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "storage/config/config_common.h"
#include "support/test_peers.h"

namespace {

using tk_test::cp949;
using tk_test::read_bytes;

// The subject name is also the name of the set's folder under USER, so it has to match the
// installed set character by character.
const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const char kPassword01[] = "Npki#Test01";
// The subject the test CA gives to newly issued certificates, and so the folder where the tests
// look for the stored set.
const std::string kIssued = "cn=cmpuser,ou=AccreditedCA,o=yessign,c=KR";
const char kRef[] = "REF1234567";
const char kCode[] = "AUTH7654321";
const char kNewPassword[] = "Issued#2026";
// Settings are joined by "$", so a test can append its own, as in "$user_notice=Welcome".
const char kPolicy[] = "key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=user";

std::string pki(const std::string& name) { return tk_test::data_path("pki/" + name); }

// Each test runs the real operations against a CA in a child process. SetUp prepares the drive,
// the toolkit and the trust settings; the test then calls start_ca(), scripts the dialogs and runs
// an operation. What happened is read from three places: the script's boxes and waits, the CA's
// log and the files on the drive.
class IssueOps : public ::testing::Test {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_DRIVE_MAP();
    TK_SKIP_WITHOUT_PEERS();
    tk_test::install_yessign_sets(drive_, {kUser01});
    ASSERT_EQ(AxMOVRAInit(), 0);
    T_CONTEXT* ctx = AxToolkitContext();
    // The CA certificates of a key policy are validated with CRLs from the
    // test directory up to the test PKI's root.
    const tk_test::Endpoint& dir = tk_test::test_directory();
    // The configured servers are dropped first, so that both base names lead to the test directory
    // and no lookup goes to a real one.
    T_FreeDirServerList(ctx);
    for (const char* base : {"o=KISA,c=KR", "o=yessign,c=KR"})
      ASSERT_EQ(T_AddDirServer(ctx, base, dir.host.c_str(), dir.port), 0);
    const std::string root = read_bytes(pki("certs/npki-root.der"));
    CSSM_DATA rootData{static_cast<uint32_t>(root.size()),
                       reinterpret_cast<uint8_t*>(const_cast<char*>(root.data()))};
    ASSERT_EQ(T_SetTrustedRootCert(ctx, "root", nullptr, &rootData, nullptr, 0, ""), 0);
    ASSERT_EQ(T_SetInitialPolicies(ctx, "", 1), 0);
    // Under the root set here, not the product's stored one.
    AxSetCaCertValidator([](AxControl*, const CSSM_DATA* cert) {
      // The result is handed on as it is: 0 accepts the CA certificate, another value is the error
      // the operation reports. The context is fetched at each call and not captured, because a
      // plain function is installed here.
      return T_ValidateCert(AxToolkitContext(), cert, T_USAGE_ENCRYPTION);
    });
  }
  void TearDown() override {
    // The validator is set outside the fixture, so it would stay in force for the next test if it
    // were not removed.
    AxSetCaCertValidator(nullptr);
    // The log lies in the temporary folder and goes away with it, so its lines are printed now,
    // cut to 120 characters, when something failed.
    if (HasFailure())
      for (const std::string& l : log()) std::printf("  ca: %s\n", l.substr(0, 120).c_str());
    if (HasFailure())
      for (const auto& b : ui_.boxes) std::printf("  box: %s\n", b.text.c_str());
  }

  // Needs the toolkit SetUp started, because the port of the new CA is written into its
  // configuration. Options of the test follow the common ones.
  void start_ca(std::vector<std::string> args) {
    std::vector<std::string> all = {tk_test::peers_path("cmp_ca.py"), "--log", log_path_,
                                    "--tool", TK_PKI_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    // A second call in the same test replaces the CA: the new process is created first, then the
    // assignment destroys the old one.
    ca_ = std::make_unique<tk_test::PeerProcess>(all);
    T_CONFIG_COMMON* cfg = T_GetConfigInfo(AxToolkitContext());
    ASSERT_NE(cfg, nullptr);
    cfg->CMP_CMPPORT = ca_->endpoint().port;
  }

  // The file is read afresh at each call, since the CA keeps writing while the test runs. A log
  // that does not exist yet gives an empty list.
  std::vector<std::string> log() const {
    std::ifstream f(log_path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }
  // The kinds of the messages the CA received, in order. The confirmation
  // has no answer: the CA logs it after the client has gone.
  std::vector<std::string> messages(std::size_t expected) const {
    // Polls up to 100 times with 50 ms between, about five seconds. On a timeout it returns what
    // is there, so the comparison shows which message is missing. With an expected count of 0 it
    // looks once and does not wait.
    std::vector<std::string> kinds;
    for (int i = 0; i < 100; ++i) {
      kinds.clear();
      // The kind stands between offset 4 and the next space: in a line starting "msg genm " that
      // space is at 8, so four characters are taken.
      for (const std::string& l : log())
        if (l.rfind("msg ", 0) == 0) kinds.push_back(l.substr(4, l.find(' ', 4) - 4));
      if (kinds.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return kinds;
  }
  // Compares whole lines, not prefixes, and waits as messages() does. A missing line therefore
  // costs about five seconds before the answer is false.
  bool logged(const std::string& line) const {
    for (int i = 0; i < 100; ++i) {
      for (const std::string& l : log())
        if (l == line) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The rest of the first line that starts with the prefix.
  std::string logged_value(const std::string& prefix) const {
    // Reads once without waiting and gives an empty string if the line is absent, so call it after
    // messages() has seen the exchange finish.
    for (const std::string& l : log())
      if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
    return "";
  }

  // Looks through the whole drive by file name, so the check does not fix the folder in which a
  // file was stored.
  bool on_drive(const std::string& name) const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(drive_.file("")))
      if (e.path().filename() == name) return true;
    return false;
  }
  // The PEM text of the key is the same for two certificates with the same key, which lets the
  // update test see whether the key changed.
  std::string public_key_of(const std::string& der) {
    const auto r = peers_test::run({"openssl", "x509", "-inform", "DER", "-in", der, "-noout",
                                    "-pubkey"});
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }

  // Gives the path on the mapped drive as the test itself sees it. An empty name gives the folder
  // of the set.
  std::string set_file(const std::string& dn, const std::string& name) const {
    return drive_.file("Program Files/NPKI/yessign/USER/" + dn + "/" + name);
  }

  // `openssl verify` of a stored certificate against the test root, with
  // the yessign CA as the intermediate.
  void expect_openssl_verifies(const std::string& der) {
    // The three certificates are turned from DER into PEM for the verify command. Each gets its
    // own name so that none overwrites another.
    const auto pem = [&](const std::string& in, const std::string& name) {
      const std::string out = tmp_.file(name + ".pem");
      const auto r = peers_test::run({"openssl", "x509", "-inform", "DER", "-in", in, "-out", out});
      EXPECT_EQ(r.status, 0) << r.output;
      return out;
    };
    const auto r = peers_test::run({"openssl", "verify", "-CAfile",
                                    pem(pki("certs/npki-root.der"), "root"), "-untrusted",
                                    pem(pki("certs/yessign-ca.der"), "ca"), pem(der, "issued")});
    EXPECT_EQ(r.status, 0) << r.output;
  }

  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
  tk_test::ScriptedDialogs select_;
  tk_test::ScriptedIssueDialogs dialogs_;
  AxControl c_;
  tk_test::TempDir tmp_;
  // Uses tmp_, so it must be declared after it. ca_ comes last and is therefore destroyed first,
  // while the folder of its log still exists.
  std::string log_path_ = tmp_.file("ca.log");
  std::unique_ptr<tk_test::PeerProcess> ca_;
};

TEST_F(IssueOps, IssueStoresAVerifiableSetUnderTheNewPassword) {
  start_ca({"--policy", std::string(kPolicy) + "$user_notice=Welcome"});
  dialogs_.passwords = {kNewPassword};
  ASSERT_EQ(AxIssueCert(&c_, "PAGE-REF", "PAGE-CODE", 0, 1), 0) << ui_.boxes.size();
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_EQ(dialogs_.titles, std::vector<std::string>{cp949("인증서 발급")});
  // The page's codes merely fill the dialog in advance. What counts is the dialog's answer: the CA
  // logs the key id REF1234567 below, not PAGE-REF.
  EXPECT_EQ(dialogs_.prefilled, "PAGE-REF/PAGE-CODE");
  // The shipped rule: level 2, at least 8 characters.
  EXPECT_EQ(dialogs_.rules, std::vector<std::string>{cp949(
                                "인증서 비밀번호를 입력하십시오.\n(8자리 이상, 1자리 이상 숫자/문자 "
                                "포함\n동일숫자/문자 2회 이상 반복 허용 안함)")});
  // The order matters: the key pair is generated after the general information has arrived,
  // because the CA's policy with the key size comes with it.
  EXPECT_EQ(ui_.waits, (std::vector<std::string>{
                           cp949("CA 서버로부터 일반 정보를 가져오고 있습니다..."),
                           cp949("전자서명 키쌍을 생성합니다. 잠시만 기다려 주십시오..."),
                           cp949("인증서 발급(IR/IP)를 수행하고 있습니다..."),
                           cp949("인증서를 저장하고 있습니다...")}));
  // Each wait that was opened has also been closed, so no wait window is left over after the
  // operation.
  EXPECT_EQ(ui_.open_waits, 0);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("CA의 암호화용(키관리용) 인증서를 검증하시겠습니까?"));
  EXPECT_EQ(ui_.boxes[1].text, "Welcome");
  EXPECT_EQ(ui_.boxes[1].caption, cp949("가입자 알림"));

  // In CMP terms: a general message for the CA's information, the initialization request, and the
  // confirmation of the issued certificates.
  EXPECT_EQ(messages(3), (std::vector<std::string>{"genm", "ir", "pkiconf"}));
  // The CA could check the password-based MAC, so both sides used the same authentication code.
  // Request and confirmation name the same key id.
  EXPECT_TRUE(logged("pbm ok"));
  EXPECT_TRUE(logged("kid REF1234567"));
  EXPECT_TRUE(logged("conf kid REF1234567"));

  expect_openssl_verifies(set_file(kIssued, "signCert.der"));
  expect_openssl_verifies(set_file(kIssued, "kmCert.der"));
  // The wrong password has to fail, or the two successes after it would say nothing about the
  // password protecting the keys.
  EXPECT_NE(AxOpenCertset(&c_, kIssued.c_str(), "Wrong#2026", 1), 0);
  EXPECT_EQ(AxOpenCertset(&c_, kIssued.c_str(), kNewPassword, 1), 0);
  EXPECT_EQ(AxOpenCertset(&c_, kIssued.c_str(), kNewPassword, 2), 0);
}

TEST_F(IssueOps, KeyRecoveryStoresTheSetAndItsKeyHistory) {
  start_ca({"--km", "ca", "--history", "3", "--policy",
            "key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=ca"});
  dialogs_.passwords = {kNewPassword};
  ui_.answers = {ui::kIdCancel};  // no validation asked: the client still validates
  // The last argument 2 selects the recovery: another title in the code dialog and a key recovery
  // request in place of the initialization request.
  ASSERT_EQ(AxIssueCert(&c_, "", "", 0, 2), 0);
  EXPECT_EQ(dialogs_.titles, std::vector<std::string>{cp949("인증서 재발급")});
  EXPECT_EQ(ui_.waits.at(2), cp949("인증서 재발급(KRR/KRP)을 수행하고 있습니다..."));
  EXPECT_EQ(messages(3), (std::vector<std::string>{"genm", "krr", "pkiconf"}));
  expect_openssl_verifies(set_file(kIssued, "signCert.der"));
  // Old key-management pairs are stored under numbers counted from 0, each with a key and a
  // certificate file. One file of each kind is checked.
  EXPECT_TRUE(on_drive("oldKmPri0.key")) << "the key history";
  EXPECT_TRUE(on_drive("oldKmCert1.der")) << "the key history";
  // Confirmed with the current key-management certificate's key.
  EXPECT_TRUE(logged("conf ok " + logged_value("kmcertkey ")));
  EXPECT_EQ(AxOpenCertset(&c_, kIssued.c_str(), kNewPassword, 2), 0);
}

TEST_F(IssueOps, ThreeRefusedPasswordsEndBeforeTheCaIsAsked) {
  start_ca({"--policy", kPolicy});
  // One character three times: refused at level 2.
  dialogs_.passwords = {"aaa12345", "bbb12345", "ccc12345", kNewPassword};
  EXPECT_EQ(AxIssueCert(&c_, kRef, kCode, 0, 1), AXERR_PASSWORD_3_FAILURES);
  EXPECT_EQ(c_.lastError, AXERR_PASSWORD_3_FAILURES);
  // The error is also left in the toolkit's context, not just in the return value and the control.
  EXPECT_EQ(T_GetLastError(AxToolkitContext()), AXERR_PASSWORD_3_FAILURES);
  ASSERT_EQ(ui_.boxes.size(), 3u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("패스워드 오류\n같은 문자(숫자) .\n문자 1개, 숫자 1개 (총 8자)"
                                     "이상입니다.\n다시 입력하십시오."));
  // Not even the request for general information went out: the password is settled before the
  // first connection.
  EXPECT_TRUE(messages(0).empty());
  EXPECT_FALSE(std::filesystem::exists(set_file(kIssued, "signCert.der")));
}

TEST_F(IssueOps, CancelsAndMissingSettingsSendNothing) {
  start_ca({"--policy", kPolicy});
  // An empty reference makes the scripted code dialog answer as cancelled. With it back in place,
  // the next call gets as far as the password dialog, for which no password is scripted.
  dialogs_.reference.clear();
  EXPECT_EQ(AxIssueCert(&c_, kRef, kCode, 0, 1), AXERR_USER_CANCEL);
  dialogs_.reference = kRef;
  EXPECT_EQ(AxIssueCert(&c_, kRef, kCode, 0, 1), AXERR_USER_CANCEL) << "no password typed";
  // Mode 3 is neither the issue (1) nor the recovery (2); it ends with the cancel code as well.
  EXPECT_EQ(AxIssueCert(&c_, kRef, kCode, 0, 3), AXERR_USER_CANCEL);
  T_CONFIG_COMMON* cfg = T_GetConfigInfo(AxToolkitContext());
  // The port start_ca() wrote is taken away again. A missing port is reported as invalid input,
  // not as a cancel.
  cfg->CMP_CMPPORT = 0;
  EXPECT_EQ(AxIssueCert(&c_, kRef, kCode, 0, 1), AXERR_INVALID_INPUT);
  EXPECT_EQ(AxUpdateCert(&c_, 1), AXERR_USER_CANCEL) << "no set chosen";
  EXPECT_TRUE(messages(0).empty());
}

TEST_F(IssueOps, ARefusingCaIsReportedWithItsText) {
  start_ca({"--fault", "refuse", "--policy", kPolicy});
  dialogs_.passwords = {kNewPassword};
  // An issue the CA rejects ends with the cancel code, and the reason reaches the user through the
  // last box. A rejected revocation answers AXERR_CUSTOM instead.
  EXPECT_EQ(AxIssueCert(&c_, kRef, kCode, 0, 1), AXERR_USER_CANCEL);
  ASSERT_FALSE(ui_.boxes.empty());
  EXPECT_NE(ui_.boxes.back().text.find("rejected by the test CA"), std::string::npos)
      << ui_.boxes.back().text;
  EXPECT_EQ(ui_.open_waits, 0);
  EXPECT_FALSE(std::filesystem::exists(set_file(kIssued, "signCert.der")));
}

// Stands in for the validator of SetUp and refuses whatever it is given. The number must come back
// unchanged from the operation, which shows that the validator's own error is passed on.
int refuse_ca_cert(AxControl*, const CSSM_DATA*) { return 50049; }

TEST_F(IssueOps, TheUserMayStopAtAnInvalidCaCertificate) {
  start_ca({"--policy", kPolicy});
  AxSetCaCertValidator(refuse_ca_cert);
  dialogs_.passwords = {kNewPassword};
  // The first answer agrees to the validation of the CA certificate, the second declines to go on
  // after it has failed.
  ui_.answers = {ui::kIdOk, ui::kIdCancel};
  const int rc = AxIssueCert(&c_, kRef, kCode, 0, 1);
  AxSetCaCertValidator(nullptr);
  EXPECT_EQ(rc, 50049);
  EXPECT_EQ(c_.lastError, 50049);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  const std::string& text = ui_.boxes[1].text;
  // Beginning and end of the message are fixed. The text between them gives the reason and is left
  // open.
  EXPECT_EQ(text.rfind(cp949("CA 인증서가 유효하지 않습니다.\n"), 0), 0u) << text;
  const std::string last = cp949("\n인증서 발급을 계속하시겠습니까?");
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_EQ(ui_.boxes[1].caption, cp949("인증기관 인증서 검증"));
  // The connection of the key policy is closed; nothing was requested.
  EXPECT_TRUE(logged("closed"));
  // The general message had to be sent, because the CA certificate arrives in its answer. No
  // request for a certificate may follow it.
  EXPECT_EQ(messages(1), std::vector<std::string>{"genm"});
  EXPECT_FALSE(std::filesystem::exists(set_file(kIssued, "signCert.der")));
}

struct UpdateCase {
  int mode;
  const char* selectionTitle;  // the operation's title in the selection
  const char* question;
  bool newKeys;
};

// Both modes run against user01's set: mode 1 makes a new key pair, mode 2 has the old key
// certified again. Each round starts its own CA and ends by restoring the set, so the second does
// not work on the result of the first.
TEST_F(IssueOps, UpdatesReplaceTheSetUnderItsPassword) {
  const UpdateCase cases[] = {
      {1, "인증서 키 갱신", "선택된 인증서를 키갱신하시겠습니까?", true},
      {2, "인증서 갱신", "선택된 인증서를 갱신하시겠습니까?", false},
  };
  for (const UpdateCase& u : cases) {
    SCOPED_TRACE(u.mode);
    // Lines of the first round would satisfy messages(3) and logged() in the second at once, so
    // the log is removed before the next CA starts.
    std::remove(log_path_.c_str());
    // The CA is given the old certificate so that it can check the signature on the key update
    // request, logged below as "kur signature ok".
    start_ca({"--old-cert", pki("certs/user01-sign.der"), "--policy", kPolicy});
    // Certificate and key are read now because the update writes over the file.
    const std::string before = read_bytes(set_file(kUser01, "signCert.der"));
    const std::string keyBefore = public_key_of(set_file(kUser01, "signCert.der"));
    select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
    ui_.boxes.clear();
    ui_.waits.clear();
    ASSERT_EQ(AxUpdateCert(&c_, u.mode), 0);
    // The selection saw mode 4 for the key update and 1 for the plain one. Afterwards the control
    // is back at 0, so a later selection does not inherit the mode.
    EXPECT_EQ(select_.lastSelectionMode, u.mode == 1 ? 4 : 1);
    EXPECT_EQ(c_.selectionMode, 0);
    ASSERT_FALSE(ui_.boxes.empty());
    EXPECT_EQ(ui_.boxes[0].text, cp949(u.question));
    const bool generated =
        std::find(ui_.waits.begin(), ui_.waits.end(),
                  cp949("전자서명 키쌍을 생성합니다. 잠시만 기다려 주십시오...")) != ui_.waits.end();
    EXPECT_EQ(generated, u.newKeys);
    EXPECT_EQ(messages(3), (std::vector<std::string>{"genm", "kur", "pkiconf"}));
    EXPECT_TRUE(logged("kur signature ok"));
    EXPECT_TRUE(logged("conf ok"));
    // The CA's answer replaces the set in its folder.
    EXPECT_NE(read_bytes(set_file(kUser01, "signCert.der")), before);
    // Compares two truth values: in mode 1 the key must differ, in mode 2 it must be the same
    // although the certificate file has changed.
    EXPECT_EQ(public_key_of(set_file(kUser01, "signCert.der")) != keyBefore, u.newKeys);
    expect_openssl_verifies(set_file(kUser01, "signCert.der"));
    // The set keeps its password.
    EXPECT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
    // Back to user01's own set for the next case.
    const std::filesystem::path folder = set_file(kUser01, "");
    // The folder is removed before copying, so no file written by the update stays among the
    // original ones.
    std::filesystem::remove_all(folder);
    std::filesystem::copy(pki("NPKI/yessign/USER/" + kUser01), folder,
                          std::filesystem::copy_options::recursive);
  }
}

struct RevokeStep {
  int mode;
  int selectionMode;
  const char* question;
  int reasons;  // reason dialogs run
  const char* wait;
  int result;
  const char* refusal;  // the CA's answer shown, or null
  bool kept;            // the set is still on the disk afterwards
};

// One set at one CA: suspended (kept), suspended again (the CA refuses:
// kept, its text shown), then revoked (deleted), and the CA's CRL says so
// to OpenSSL.
TEST_F(IssueOps, SuspensionKeepsTheSetAndRevocationDeletesIt) {
  const std::string revocations = tmp_.file("revocations");
  start_ca({"--policy", kPolicy, "--revocations", revocations});
  // The steps build on each other: the second is refused because the first put the certificate on
  // hold, and the third needs the files both have left in place.
  const RevokeStep steps[] = {
      {2, 2, "선택된 인증서를 효력 정지하시겠습니까?", 0,
       "인증서 효력정지(RR/RP)를 수행하고 있습니다...", 0, nullptr, true},
      {2, 2, "선택된 인증서를 효력 정지하시겠습니까?", 0,
       "인증서 효력정지(RR/RP)를 수행하고 있습니다...", AXERR_CUSTOM,
       "인증서 효력정지 요청이 다음 오류로 인해 거절되었습니다. : certificate already on hold",
       true},
      {1, 3, "선택된 인증서를 폐지하시겠습니까?", 1, "인증서 폐지(RR/RP)를 수행하고 있습니다...", 0,
       nullptr, false},
  };
  for (const RevokeStep& r : steps) {
    SCOPED_TRACE(r.question);
    select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
    ui_.boxes.clear();
    ui_.waits.clear();
    dialogs_.reasons = 0;
    EXPECT_EQ(AxRevokeCert(&c_, r.mode), r.result);
    EXPECT_EQ(c_.lastError, r.result);
    EXPECT_EQ(select_.lastSelectionMode, r.selectionMode);
    EXPECT_EQ(c_.selectionMode, 0);
    EXPECT_EQ(dialogs_.reasons, r.reasons);
    // The waits are the same whether the CA accepts or refuses, so the refusal comes after the
    // request was sent.
    EXPECT_EQ(ui_.waits, (std::vector<std::string>{
                             cp949("폐지/효력정지 하고자 하는 인증서를 읽습니다..."),
                             cp949("CA 서버로부터 일반 정보를 가져오고 있습니다..."), cp949(r.wait)}));
    EXPECT_EQ(ui_.open_waits, 0);
    // The question is the one box of a successful step; a refusal adds a second with the CA's
    // text.
    ASSERT_EQ(ui_.boxes.size(), r.refusal != nullptr ? 2u : 1u);
    EXPECT_EQ(ui_.boxes[0].text, cp949(r.question));
    if (r.refusal != nullptr) {
      EXPECT_EQ(ui_.boxes[1].text, cp949(r.refusal));
      // The same text must also be available through the control's error content, not just in the
      // box.
      EXPECT_EQ(AxGetErrorContent(&c_), cp949(r.refusal));
    }
    // The four files share one fate: the signature pair and the key-management pair are kept or
    // deleted together.
    for (const char* item : {"signCert.der", "signPri.key", "kmCert.der", "kmPri.key"})
      EXPECT_EQ(std::filesystem::exists(set_file(kUser01, item)), r.kept) << item;
  }
  // The identifier is sha1WithRSAEncryption, the algorithm kPolicy names.
  EXPECT_TRUE(logged("rr signature ok 1.2.840.113549.1.1.5"));
  // One serial number with two states: a suspension is sent as certificateHold without asking for
  // a reason, while the revocation carries the reason chosen in its dialog.
  EXPECT_TRUE(logged("revoked 1d2c7e49868a8b2c certificateHold"));
  EXPECT_TRUE(logged("revoked 1d2c7e49868a8b2c affiliationChanged"));
  EXPECT_NE(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0) << "the set is gone";
  // The CA's CRL lists the certificate, and OpenSSL refuses it.
  const auto pem = [&](const char* kind, const std::string& in, const std::string& name) {
    const std::string out = tmp_.file(name + ".pem");
    const auto r = peers_test::run({"openssl", kind, "-inform", "DER", "-in", in, "-out", out});
    EXPECT_EQ(r.status, 0) << r.output;
    return out;
  };
  // The certificate comes from the test PKI, since the copy on the drive has been deleted. With
  // -crl_check OpenSSL looks it up in the CRL the CA has written.
  const auto r = peers_test::run(
      {"openssl", "verify", "-crl_check", "-CAfile", pem("x509", pki("certs/npki-root.der"), "root"),
       "-untrusted", pem("x509", pki("certs/yessign-ca.der"), "ca"), "-CRLfile",
       pem("crl", revocations + "/yessign-crl.crl", "crl"),
       pem("x509", pki("certs/user01-sign.der"), "user01")});
  EXPECT_NE(r.status, 0);
  // A failed status could have many causes, so the output must name the revocation.
  EXPECT_NE(r.output.find("certificate revoked"), std::string::npos) << r.output;
}

TEST_F(IssueOps, ARefusedRevocationKeepsTheSetAndShowsTheCaText) {
  start_ca({"--policy", kPolicy, "--fault", "revoke-refuse"});
  select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
  EXPECT_EQ(AxRevokeCert(&c_, 1), AXERR_CUSTOM);
  const std::string text =
      cp949("인증서 폐지 요청이 다음 오류로 인해 거절되었습니다. : ") + "revocation refused by the test CA";
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[1].text, text);
  EXPECT_EQ(ui_.boxes[1].caption, cp949("인증서 관리"));
  EXPECT_EQ(AxGetErrorContent(&c_), text);
  // Here the request did reach the CA. The log runs on through the whole test, so the counts
  // further down include these two messages.
  EXPECT_EQ(messages(2), (std::vector<std::string>{"genm", "rr"}));
  EXPECT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
  // A cancelled confirmation ends at once: nothing more reaches the CA.
  select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxRevokeCert(&c_, 1), AXERR_USER_CANCEL);
  // Still the two messages from before: the cancelled call has not even asked for the general
  // information.
  EXPECT_EQ(messages(2).size(), 2u);
  // A CA whose encryption certificate does not validate is asked nothing.
  AxSetCaCertValidator(refuse_ca_cert);
  select_.choices = {{AX_END_OK, tk_test::disk_set(kUser01, kPassword01)}};
  ui_.boxes.clear();
  EXPECT_EQ(AxRevokeCert(&c_, 2), 50049);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[1].text.rfind(cp949("CA 인증서가 유효하지 않습니다.\n"), 0), 0u);
  // One more general message, which brings the CA certificate, but no second "rr": the failed
  // validation stops the revocation before its request.
  EXPECT_EQ(messages(3), (std::vector<std::string>{"genm", "rr", "genm"}));
  EXPECT_EQ(AxOpenCertset(&c_, kUser01.c_str(), kPassword01, 1), 0);
}

}  // namespace
