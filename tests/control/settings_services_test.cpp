// The connection check against loopback ports, the clock from a loopback
// time server (through the injected setter only), the CRL fetch from the
// test directory, and the OCSP settings dialog's model on "OCSP.conf".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/errors.h"
#include "control/operations.h"
#include "control/settings/control_settings.h"
#include "control/settings/crl_import.h"
#include "control/settings/firewall_check.h"
#include "control/settings/ocsp_settings.h"
#include "control/settings/settings_seam.h"
#include "control_fixture.h"
#include "env/messages.h"
#include "manifest.h"
#include "plat/clock.h"
#include "plat/socket.h"
#include "services/ldap/ldap_codes.h"
#include "storage/config/cm_context.h"
#include "support/test_peers.h"

namespace {

using tk_test::cp949;

// Swaps the value of the first "key=" found in the text and keeps the line end. With CMP_DSIP and
// an empty value the line becomes "CMP_DSIP=". The key has to be present: without it the position
// is npos and replace throws. A key repeated in a later section is not reached.
std::string replace_line(std::string ini, const std::string& key, const std::string& value) {
  const std::size_t at = ini.find(key + "=");
  const std::size_t end = ini.find("\r\n", at);
  return ini.replace(at, end - at, key + "=" + value);
}

// Unlike a fixture that starts the control in SetUp, this one leaves that to start, so a test can
// write its ports into the configuration first. Until then drive_ and ctx_ are null.
class Services : public ::testing::Test {
 protected:
  void SetUp() override { TK_SKIP_WITHOUT_DRIVE_MAP(); }
  // Starts the control once the test has shaped its configuration.
  void start(const std::function<std::string(std::string)>& shape = nullptr) {
    drive_ = std::make_unique<tk_test::ControlDrive>();
    const std::string path = drive_->toolkit_file("AxMOVRA.ini");
    if (shape) tk_test::write_bytes(path, shape(tk_test::read_bytes(path)));
    // A fatal failure leaves start but not the test that called it, which would then go on with a
    // null ctx_.
    ASSERT_EQ(AxMOVRAInit(), 0);
    ctx_ = AxToolkitContext();
  }

  std::unique_ptr<tk_test::ControlDrive> drive_;
  ui::ScriptedUi ui_;
  T_CONTEXT* ctx_ = nullptr;
  AxControl c_;
};

// Records what the connection check shows, in order, in place of a real list box.
struct ListView {
  std::vector<std::string> lines;
  std::vector<bool> enabled;
  // The three callbacks hold a pointer to this object, so it must outlive the check and stay where
  // it is. Clearing drops the lines gathered so far, so a comparison sees what came after the last
  // clear.
  AxCheckView view() {
    return {[this](const std::string& l) { lines.push_back(l); }, [this] { lines.clear(); },
            [this](bool on) { enabled.push_back(on); }};
  }
};

TEST_F(Services, ConnectionCheckListsEachServer) {
  // Stays open for the whole test. Nothing accepts here; a listening port is enough for the
  // connection to succeed.
  const plat::Listener open = plat::Listener::open_loopback();
  uint16_t closed = 0;
  {
    // Takes a port that the system had free and gives it up again at the end of the block, so that
    // a connection to it is refused.
    const plat::Listener gone = plat::Listener::open_loopback();
    closed = gone.port();
  }
  start([&](std::string ini) {
    ini = replace_line(ini, "CMP_CMPPORT", std::to_string(closed));
    ini = replace_line(ini, "CMP_DSIP", "");
    // CA_DS_PORT is looked up from the [ROOTCA] header onwards, because replace_line would take
    // the first such key in the file, whichever section it stands in.
    const std::size_t root = ini.find("[ROOTCA]");
    const std::size_t port = ini.find("CA_DS_PORT=", root);
    return ini.replace(port, ini.find("\r\n", port) - port,
                       "CA_DS_PORT=" + std::to_string(open.port()));
  });
  ListView list;
  AxRunFirewallCheck(ctx_, AxFirewallTargets(ctx_), list.view());
  // One server for each outcome: a refused port, an empty address and an open port. The empty
  // address gets a single line and no connection attempt, and neither it nor the refusal stops the
  // servers after it.
  const std::vector<std::string> expected = {
      " ",
      cp949(" 검사시작 ..."),
      " ",
      cp949(" CA 서버 접속(127.0.0.1:" + std::to_string(closed) + ") 시작 ..."),
      cp949(" CA 서버 접속에 실패했습니다."),
      " ",
      cp949(" LDAP 서버 정보가 없습니다...."),
      " ",
      " ",
      cp949(" RootCA LDAP 서버 접속(127.0.0.1:" + std::to_string(open.port()) + ") 시작 ..."),
      cp949(" RootCA LDAP 서버 접속에 성공했습니다."),
      " ",
      cp949(" 검사종료 ..."),
  };
  EXPECT_EQ(list.lines, expected);
  // The switch goes off once before any on, and the last call is on, so the dialog is not left
  // disabled after the run.
  EXPECT_EQ(list.enabled, (std::vector<bool>{false, true, true, true}));
}

TEST_F(Services, ConnectionCheckOperationRunsTheDialog) {
  start();
  struct Dialogs final : AxSettingsDialogs {
    int config(T_CONTEXT*, AxConfigRun&) override { return 2; }
    // The comma counts the call and then returns 1, which AxCheckFirewall turns into 0.
    int firewall_check(T_CONTEXT*) override { return ++runs, 1; }
    int crl_import(T_CONTEXT*) override { return 2; }
    int runs = 0;
  } dialogs;
  AxInstallSettingsDialogs(&dialogs);
  EXPECT_EQ(AxCheckFirewall(&c_), 0);
  EXPECT_EQ(dialogs.runs, 1);
  // The installed pointer refers to a local object, so it has to be withdrawn before the test
  // returns.
  AxInstallSettingsDialogs(nullptr);
}

// Globals, because the clock setter below is a lambda without captures. SetUp resets the counter
// but not the time, so the time is worth reading only once the counter shows a call.
int64_t g_clock_set_to = 0;
int g_clock_sets = 0;

// Puts a recording setter in place of the real one, so that a test which gets as far as setting
// the time leaves the machine's clock alone.
class SystemTime : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    g_clock_sets = 0;
    plat::set_clock_setter([](int64_t t) {
      g_clock_set_to = t;
      ++g_clock_sets;
      return true;
    });
  }
  // Withdraws the setter so that later tests do not reach these globals through it.
  void TearDown() override { plat::set_clock_setter(nullptr); }
};

TEST_F(SystemTime, OnlyTheConfiguredServerAfterTheUsersYes) {
  const tk_test::FaultServer server("time-last", tk_test::FaultServer::Kind::kInProcess);
  const std::string port = std::to_string(server.port());
  start(
      [&](std::string ini) { return ini + "[CONTROL]\r\nTimeServer=127.0.0.1:" + port + "\r\n"; });

  // These four calls each miss the configured address in one part: port zero, an empty host,
  // another host name, and the next port up. All are refused before the user is asked.
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "127.0.0.1", 0), AXERR_INVALID_INPUT);
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "", server.port()), AXERR_INVALID_INPUT);
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "time.example", server.port()), AXERR_INVALID_INPUT)
      << "a server of the page's own choice";
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "127.0.0.1", server.port() + 1), AXERR_INVALID_INPUT);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
  // The code is stored in the control and in the toolkit context alike, so either can be asked for
  // it.
  EXPECT_EQ(ctx_->lastError, AXERR_INVALID_INPUT);
  EXPECT_TRUE(ui_.boxes.empty()) << "nothing asked, nothing connected";

  // Each question uses up one scripted answer. A No ends the call with AXERR_USER_CANCEL, and the
  // counter shows that the clock was not touched.
  ui_.answers.push_back(ui::kIdNo);
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "127.0.0.1", server.port()), AXERR_USER_CANCEL);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            cp949("시스템 시간을 시간 서버(127.0.0.1:" + port + ")의 시간으로 맞추시겠습니까?"));
  EXPECT_EQ(g_clock_sets, 0);

  ui_.answers.push_back(ui::kIdYes);
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "127.0.0.1", server.port()), 0);
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_EQ(g_clock_sets, 1);
  // The time protocol sends 32-bit seconds since 1900, and 2208988800 seconds lie between 1900 and
  // 1970. The highest value gives 4294967295 - 2208988800 = 2085978495. Read as a signed number it
  // would be -1 and end up before 1970.
  EXPECT_EQ(g_clock_set_to, int64_t{0xffffffff} - 2208988800);
}

TEST_F(SystemTime, TheClockSetResultIsReported) {
  const tk_test::FaultServer server("time-last", tk_test::FaultServer::Kind::kInProcess);
  start([&](std::string ini) {
    return ini + "TimeServer=127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  });
  // Replaces the recording setter from SetUp with one that fails. The address is right and the
  // user agrees, so the 80022 below comes from the failed setting and not from an earlier check.
  plat::set_clock_setter([](int64_t) { return false; });
  ui_.answers.push_back(ui::kIdYes);
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "127.0.0.1", server.port()), 80022);
  EXPECT_EQ(c_.lastError, 80022);
}

TEST_F(SystemTime, WithoutAConfiguredServerNothingIsAsked) {
  start();
  // Even the loopback address with the protocol's usual port 37 is refused, so there is no
  // built-in server to fall back on.
  EXPECT_EQ(AxSetSystemTimeFromServer(&c_, "127.0.0.1", 37), AXERR_INVALID_INPUT);
  EXPECT_TRUE(ui_.boxes.empty());
}

// A missing port becomes 37, and blanks around the address do no harm. An address without a host
// is refused, as are ports outside 1 to 65535. "h:3x" fails as a whole instead of being read as
// port 3.
TEST(ServerAddress, Parsing) {
  EXPECT_EQ(AxParseServerAddress("time.example:1037")->port, 1037);
  EXPECT_EQ(AxParseServerAddress(" time.example ")->port, 37);
  EXPECT_EQ(AxParseServerAddress("time.example")->host, "time.example");
  EXPECT_FALSE(AxParseServerAddress(""));
  EXPECT_FALSE(AxParseServerAddress(":37"));
  EXPECT_FALSE(AxParseServerAddress("h:0"));
  EXPECT_FALSE(AxParseServerAddress("h:65536"));
  EXPECT_FALSE(AxParseServerAddress("h:3x"));
}

// Runs the fetches against the test directory, whose entries and expected files are looked up by
// name in the manifest.
class CrlFetch : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    TK_SKIP_WITHOUT_PEERS();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    port_ = dir.port;
    // The directory's port is written into the configuration before the start, because a fetch for
    // a page is accepted only from a configured server.
    start([&](std::string ini) { return replace_line(ini, "CMP_DSPORT", std::to_string(port_)); });
  }
  static std::string entry(const char* name) {
    return peers_test::manifest()["crls"][name]["entry"].text();
  }
  static std::string fixture(const char* name) {
    const tk_test::Bytes b = peers_test::pki_file(peers_test::manifest()["crls"][name]["file"]);
    return std::string(b.begin(), b.end());
  }
  std::string crl_folder_file(const std::string& name) const {
    return drive_->toolkit_file("CRL/" + name);
  }
  int port_ = 0;
};

TEST_F(CrlFetch, APageFetchesIntoTheCrlFolder) {
  const std::string dn = entry("yessign-crl");
  EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.1", port_, dn.c_str(), "yessign.crl"), 0);
  EXPECT_EQ(tk_test::read_bytes(crl_folder_file("yessign.crl")), fixture("yessign-crl"));
  // A full path is accepted as well if it leads into the CRL folder. The folder is written in
  // lower case here, so its comparison ignores case.
  const std::string inFolder = "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\crl\\travo.crl";
  const std::string travo = entry("travo-crl");
  EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.1", port_, travo.c_str(), inFolder.c_str()), 0);
  EXPECT_EQ(tk_test::read_bytes(crl_folder_file("travo.crl")), fixture("travo-crl"));
  EXPECT_EQ(c_.lastError, 0);

  // The request itself is valid and reaches the server, so the missing entry gives a directory
  // error and not AXERR_INVALID_INPUT.
  EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.1", port_, "cn=nothing,ou=dp,o=yessign,c=KR", "n.crl"),
            T_ERR_DIR_CRL_SEARCH);
  EXPECT_EQ(c_.lastError, T_ERR_DIR_CRL_SEARCH);
}

TEST_F(CrlFetch, OnlyConfiguredServersAndTheCrlFolder) {
  const std::string dn = entry("yessign-crl");
  // Ways out of the CRL folder: another folder, a step up, and a path that begins with the right
  // folder but leaves it through "..", which a comparison of the beginning alone would let pass.
  // The others are a forward slash as separator, the device name CON and a name with a colon.
  const char* paths[] = {"C:\\Windows\\yessign.crl",
                         "..\\yessign.crl",
                         "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\CRL\\..\\x.crl",
                         "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\CRL/x.crl",
                         "CON",
                         "x:y.crl"};
  for (const char* path : paths) {
    EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.1", port_, dn.c_str(), path), AXERR_INVALID_INPUT)
        << path;
  }
  // The file name is acceptable now, so the server decides. Another loopback address and the
  // neighbouring port are both refused.
  EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.2", port_, dn.c_str(), "y.crl"), AXERR_INVALID_INPUT);
  EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.1", port_ + 1, dn.c_str(), "y.crl"),
            AXERR_INVALID_INPUT);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
  // Reading a file that does not exist yields an empty string here, so this shows that the refused
  // calls wrote nothing.
  EXPECT_EQ(tk_test::read_bytes(crl_folder_file("y.crl")), "");
}

TEST_F(CrlFetch, MissingArgumentsOpenTheDialog) {
  struct Dialogs final : AxSettingsDialogs {
    int config(T_CONTEXT*, AxConfigRun&) override { return 2; }
    int firewall_check(T_CONTEXT*) override { return 1; }
    int crl_import(T_CONTEXT*) override { return ++runs, 2; }
    int runs = 0;
  } dialogs;
  AxInstallSettingsDialogs(&dialogs);
  // One argument is missing in each call: the file name, the port, then the host. The dialog opens
  // instead of an error being reported, and its result 2 reaches the caller as -1.
  EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.1", port_, "cn=x", ""), -1);
  EXPECT_EQ(AxSearchCrlFromDs(&c_, "127.0.0.1", 0, "cn=x", "x.crl"), -1);
  EXPECT_EQ(AxSearchCrlFromDs(&c_, nullptr, port_, "cn=x", "x.crl"), -1);
  EXPECT_EQ(dialogs.runs, 3);
  AxInstallSettingsDialogs(nullptr);
}

TEST_F(CrlFetch, ImportDialogChoicesAndFetch) {
  AxCrlImport import(ctx_);
  EXPECT_EQ(import.entries(),
            (std::vector<std::string>{cp949("Travo Test CA[사설]"), cp949("기타")}));
  EXPECT_EQ(import.selected(), 0) << "the default CA";
  AxCrlImport::Address shown;
  ASSERT_TRUE(import.choose(1, &shown));
  // The last entry stands for no particular CA, so it has no chosen record and an empty address
  // for the user to fill in.
  EXPECT_EQ(import.chosen(), nullptr);
  EXPECT_EQ(shown.host, "");
  ASSERT_TRUE(import.choose(0, &shown));
  EXPECT_EQ(shown.host, "127.0.0.1");
  // This port comes with the chosen CA and is not the one start wrote into CMP_DSPORT. The fetches
  // below pass port_ and succeed, so they go by the typed address and not by the one shown.
  EXPECT_EQ(shown.port, "389");
  ASSERT_NE(import.chosen(), nullptr);

  bool warning = false;
  EXPECT_EQ(import.fetch("127.0.0.1", std::to_string(port_), "", "x.crl", &warning),
            cp949("인증서폐지목록(CRL) DPDN을 입력 하십시오."));
  EXPECT_TRUE(warning);
  EXPECT_EQ(import.fetch("127.0.0.1", std::to_string(port_), "cn=x", "", &warning),
            cp949("파일 이름을 지정하십시오."));
  const std::string out = drive_->file("out.crl");
  // The user picks the file in the dialog, so a path outside the CRL folder is fine here, unlike
  // in AxSearchCrlFromDs. The test drive maps C:\out.crl to the file read below.
  EXPECT_EQ(
      import.fetch("127.0.0.1", std::to_string(port_), entry("gpki-crl"), "C:\\out.crl", &warning),
      cp949("인증서폐지목록 가져오기를 완료했습니다."));
  // The flag was still true from the missing name, so success has to clear it.
  EXPECT_FALSE(warning);
  EXPECT_EQ(tk_test::read_bytes(out), fixture("gpki-crl"));
  // The same entry was fetched a moment ago, so what fails is the saving. The missing folders are
  // not created.
  EXPECT_EQ(import.fetch("127.0.0.1", std::to_string(port_), entry("gpki-crl"),
                         "C:\\no\\such\\folder\\out.crl", &warning),
            cp949("인증서폐지목록을 저장하는데 실패하였습니다."));
  EXPECT_EQ(import.fetch("127.0.0.1", std::to_string(port_), "cn=nothing,ou=dp,o=yessign,c=KR",
                         "C:\\out.crl", &warning),
            T_GetLastErrorMessage(ctx_));
}

// A distribution point with dc parts binds with mode 4 and a fixed name. One built from ou, o and
// c gets mode 3 and a null name, which a caller has to expect.
TEST_F(Services, CrlBindByDistributionPoint) {
  start();
  const AxCrlBind dc = AxCrlBindFor(ctx_, "cn=crl1,dc=example,dc=kr");
  EXPECT_EQ(dc.mode, 4);
  EXPECT_STREQ(dc.name, "vimbo");
  const AxCrlBind plain = AxCrlBindFor(ctx_, "cn=dp1p1,ou=dp,o=yessign,c=KR");
  EXPECT_EQ(plain.mode, 3);
  EXPECT_EQ(plain.name, nullptr);
}

// The OCSP settings dialog's model over the toolkit folder's "OCSP.conf".
TEST_F(Services, OcspSettingsEditAndSave) {
  start();
  const std::string path = drive_->toolkit_file("OCSP.conf");
  const std::string shipped = tk_test::read_bytes(path);
  AxOcspSettings s(ctx_);
  ASSERT_EQ(s.conf().servers.size(), 1u);
  EXPECT_EQ(s.current(), 0);
  EXPECT_EQ(s.conf().method, "CRL");
  EXPECT_EQ(s.conf().defaultServer.ip, "127.0.0.1");

  // The typed values go into the entry currently shown, here the first, and leave its name as it
  // was.
  s.keep_edits("10.1.1.1", "8081", "/ocsp2");
  s.add({"Second CA", "ocsp.example.kr", "80", "/status"});
  EXPECT_EQ(s.current(), 0) << "the first entry is shown after an add";
  // An add goes back to the first entry, so the new one has to be shown before remove_current can
  // take it out. Otherwise the edited entry would be lost.
  s.show(1);
  s.remove_current();
  EXPECT_EQ(s.conf().servers.size(), 1u);
  EXPECT_EQ(s.conf().servers[0].ip, "10.1.1.1") << "typed changes survive";
  s.conf().yessign = "YES";
  ASSERT_EQ(s.save(), 0);
  // Saving keeps the file's former content beside it, so after the first save the backup equals
  // the shipped text.
  EXPECT_EQ(tk_test::read_bytes(path + ".bak"), shipped);
  // A second model reads the file afresh, so equality shows that the edits were really written and
  // can be read back.
  AxOcspSettings again(ctx_);
  EXPECT_EQ(again.conf(), s.conf());

  s.remove_current();
  // With the last entry gone there is nothing to show, and the index becomes -1. Such an empty
  // list can still be saved.
  EXPECT_EQ(s.current(), -1);
  ASSERT_EQ(s.save(), 0);
  EXPECT_EQ(tk_test::read_bytes(path).find("OcspServerInfo"), std::string::npos);
  // The second save has overwritten the backup, which now holds the entry edited before the first
  // save and no longer the shipped text.
  EXPECT_NE(tk_test::read_bytes(path + ".bak").find("OcspServerInfo = Travo|10.1.1.1|8081|"),
            std::string::npos)
      << "only the previous version is kept";

  // One empty field out of four is enough to make an entry incomplete.
  EXPECT_FALSE(AxOcspEntryComplete({"a", "b", "", "d"}));
  EXPECT_TRUE(AxOcspEntryComplete({"a", "b", "c", "d"}));
  EXPECT_TRUE(AxOcspDefaultEditsEnabled("YES"));
  EXPECT_FALSE(AxOcspDefaultEditsEnabled("NO"));
}

}  // namespace
