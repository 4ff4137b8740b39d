// The setting methods and the settings dialog's operation: the record they
// write, the "AxMOVRA.ini" they save (compared byte for byte with golden
// files), the arguments they refuse and the page-settings rule.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "control/errors.h"
#include "control/operations.h"
#include "control/settings/config_pages.h"
#include "control/settings/control_settings.h"
#include "control/settings/setter_values.h"
#include "control/settings/settings_ids.h"
#include "control/settings/settings_seam.h"
#include "control_fixture.h"
#include "storage/config/config_common.h"
#include "storage/config/verify_context.h"
#include "support/test_paths.h"

namespace {

using tk_test::cp949;

// Drives the setters through a started control whose questions are answered from a queue, then
// looks at the places a call can reach: the return code and lastError, the record in memory, the
// saved file and the boxes shown. The fixture keeps the file's text from before the calls, so a
// refusal can be shown to leave it alone. The SettingRules and ConfigPages tests work on records
// of their own and call the rule, writer and page functions directly, with no drive behind them.
// Settings dialogs are replaced by a scripted object that edits the working copy the way the pages
// would.
std::string golden(const std::string& name) {
  return tk_test::read_bytes(tk_test::data_path("control/settings/" + name));
}

// A started control on the shipped configuration.
class Settings : public ::testing::Test {
 protected:
  // The drive has to exist before AxMOVRAInit, which fails without the files it provides. shipped_
  // is read after the start, so anything the start itself did to the file does not count as a
  // change.
  void SetUp() override {
    TK_SKIP_WITHOUT_DRIVE_MAP();
    drive_ = std::make_unique<tk_test::ControlDrive>();
    ASSERT_EQ(AxMOVRAInit(), 0);
    ctx_ = AxToolkitContext();
    shipped_ = ini();
  }
  std::string ini() const { return tk_test::read_bytes(drive_->toolkit_file("AxMOVRA.ini")); }
  // Rewrites the whole file with the lines at its end and takes the baseline again, so later
  // comparisons with shipped_ start from the edited file. The control is not restarted.
  void append_to_ini(const std::string& lines) {
    tk_test::write_bytes(drive_->toolkit_file("AxMOVRA.ini"), ini() + lines);
    shipped_ = ini();
  }
  // Looks the record up on each call, so it shows the current values. It dereferences the result
  // directly and therefore needs a SetUp that got as far as setting ctx_.
  T_CONFIG_COMMON& rec() { return *T_GetConfigInfo(ctx_); }
  void allow_next(int n) {
    for (int i = 0; i < n; ++i) ui_.answers.push_back(ui::kIdYes);
  }

  // Held by pointer so that the drive is made inside SetUp, after the skip check, and not together
  // with the fixture.
  std::unique_ptr<tk_test::ControlDrive> drive_;
  ui::ScriptedUi ui_;
  T_CONTEXT* ctx_ = nullptr;
  AxControl c_;
  std::string shipped_;
};

// Seven setters run but only three answers are queued, so the other four must get through without
// a question. The golden file is compared once at the end and shows the sum of all seven saves.
TEST_F(Settings, NewerSettersSaveAndApply) {
  allow_next(3);  // application, CMP and validation settings ask
  EXPECT_EQ(AxSetAppCommon(&c_, "GPKI", 1, -1), 0);
  EXPECT_EQ(AxSetCMPInform(&c_, "ca.example.kr", 4500, "cn=km,o=Travo,c=KR", "", -1, 1, -1), 0);
  EXPECT_EQ(AxSetPKCSInform(&c_, -1, -1, -1, -1, -1, 1, -1, -1, "NEAT"), 0);
  EXPECT_EQ(AxSetCVInform(&c_, 0, "cn=arl,o=Travo,c=KR", "1.2.410.200004.5.2.1.2", -1,
                          "CRLCHECK_OCSP", "CRL_CHECK_USERONLY", -1),
            0);
  EXPECT_EQ(AxSetOPPInform(&c_, "C:\\RA", 8080), 0);
  EXPECT_EQ(AxSetCMInform(&c_, "PBE2_ENCALGO_SHA1SEED"), 0);
  EXPECT_EQ(AxSetSubjectInform(&c_, "USBTOKEN", 1, 30, 5, 90, 120), 0);
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_EQ(ini(), golden("setters.ini"));
  ASSERT_EQ(ui_.boxes.size(), 3u) << "the PKCS call changed no validation setting";
  EXPECT_EQ(ui_.boxes[0].caption, cp949("인증서 관리"));
  // The mask keeps the icon bits of the message box flags and drops the button bits in the low
  // four, so the check holds whatever buttons the box has.
  EXPECT_EQ(ui_.boxes[0].flags & 0xf0u, ui::kIconQuestion);
  // 15 is the code AxCipherCodeOf gives for NEAT. It has to reach the context during the setter
  // call, since nothing restarts the control in between.
  EXPECT_EQ(ctx_->verifyCtx->contentCipher, 15) << "applied to the verification context";
}

TEST_F(Settings, OlderSettersWriteTheirKeys) {
  allow_next(3);
  EXPECT_EQ(AxSetCaServerInfo(&c_, "10.0.0.1", 829, 1, 1), 0);
  EXPECT_STREQ(rec().CMP_CAIP, "10.0.0.1");
  EXPECT_EQ(rec().CMP_CMPPORT, 829);
  EXPECT_EQ(rec().COMMON_ISNTCA, 1);
  EXPECT_EQ(rec().CMP_CAVER, 1);

  EXPECT_EQ(AxSetValidateCertOption(&c_, 0, "1.2.3", 0, 0, 1), 0);
  EXPECT_EQ(rec().CV_ANYPOLICY, 0);
  EXPECT_STREQ(rec().CV_POLICIES, "1.2.3");
  EXPECT_EQ(rec().CV_CRL_CHECKOP, 0) << "0 is never written: the full check stays";
  EXPECT_EQ(rec().CV_VALIDATIONMETHOD, 1);

  EXPECT_EQ(AxSetCertManageOption(&c_, 0, 1, 1, 1, 0, 1, 0), 0);
  EXPECT_EQ(rec().PKCS_SIGN_ISCONTENTINC, 0);
  EXPECT_EQ(rec().PKCS_SIGN_CVOP, 1);
  EXPECT_EQ(rec().CV_CRL_SAVEOP, 0);
  EXPECT_EQ(rec().CM_PRIKEY_ENCALG, 7) << "0 leaves the protection";
  const std::string saved = ini();
  EXPECT_NE(saved.find("CMP_CAIP=10.0.0.1\r\n"), std::string::npos) << "saved to the file";
  EXPECT_NE(saved.find("CV_POLICIES=1.2.3\r\n"), std::string::npos);
}

// Arguments that would write new lines into "AxMOVRA.ini", or overrun
// their fields, are refused before anything is written or asked.
TEST_F(Settings, RefusedArgumentsChangeNothing) {
  // A copy of the whole record, compared as bytes at the end. An argument that was applied before
  // the refusal shows up even in a field that no check here names.
  const T_CONFIG_COMMON before = rec();
  // CMP_CAIP holds 127 characters and its terminator, so 128 is the shortest host that does not
  // fit.
  const std::string longHost(128, 'h');
  // A DN of 255 characters is kept whole in CMP_KMCERTDN by the page test further down; here one
  // character more is refused.
  const std::string longDn(256, 'd');
  // The texts carry a CR LF with a section header, a bare LF, a bare CR and a tab, which is
  // refused although it starts no new line. The lambdas capture by reference, so the long strings
  // above must live until the loop is done.
  const std::function<int()> calls[] = {
      [&] { return AxSetCMPInform(&c_, "ca\r\n[CA_LIST]", 1, "", "", -1, -1, -1); },
      [&] { return AxSetCMPInform(&c_, longHost.c_str(), 1, "", "", -1, -1, -1); },
      [&] { return AxSetCMPInform(&c_, "", 1, longDn.c_str(), "", -1, -1, -1); },
      [&] { return AxSetCVInform(&c_, 1, "cn=x\nCV_ANYPOLICY=1", "", -1, "", "", -1); },
      [&] { return AxSetOPPInform(&c_, "C:\\RA\tx", 1); },
      [&] { return AxSetValidateCertOption(&c_, 1, "1.2\r3", 1, 0, 0); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call(), AXERR_INVALID_INPUT);
    EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
  }
  // For a bad argument this setter returns -1 and leaves the code in lastError, while the setters
  // in the loop return the code itself. An empty host, port 0 and an oversized host are all turned
  // down this way.
  EXPECT_EQ(AxSetCaServerInfo(&c_, "", 829, 0, 0), -1);
  EXPECT_EQ(c_.lastError, AXERR_INVALID_INPUT);
  EXPECT_EQ(AxSetCaServerInfo(&c_, "10.0.0.1", 0, 0, 0), -1);
  EXPECT_EQ(AxSetCaServerInfo(&c_, longHost.c_str(), 829, 0, 0), -1);
  // An unknown protection name has a code of its own, which is also left in the context.
  EXPECT_EQ(AxSetCMInform(&c_, "PBE_SOMETHING"), AXERR_BAD_PBE_ALGORITHM);
  EXPECT_EQ(c_.lastError, AXERR_BAD_PBE_ALGORITHM);
  EXPECT_EQ(ctx_->lastError, AXERR_BAD_PBE_ALGORITHM);
  EXPECT_EQ(std::memcmp(&before, &rec(), sizeof before), 0);
  EXPECT_EQ(ini(), shipped_);
  EXPECT_TRUE(ui_.boxes.empty());
}

// Walks through the three states of AllowPageSettings: absent asks, NO refuses, yes allows. The
// file is edited between calls without a restart, so the rule has to be taken from the file as it
// stands at the time of the call.
TEST_F(Settings, PageSettingsRule) {
  // Asked: the user's no refuses the change.
  ui_.answers.push_back(ui::kIdNo);
  EXPECT_EQ(AxSetCVInform(&c_, -1, "", "", 0, "", "CRL_CHECK_NONE", -1), AXERR_USER_CANCEL);
  EXPECT_EQ(c_.lastError, AXERR_USER_CANCEL);
  // CRL_CHECK_NONE would have stored 2, as the last part of this test shows; 0 means the user's no
  // came before the write.
  EXPECT_EQ(rec().CV_CRL_CHECKOP, 0);
  EXPECT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ini(), shipped_);
  // Settings outside the rule are not asked about.
  EXPECT_EQ(AxSetOPPInform(&c_, "", 99), 0);
  EXPECT_EQ(AxSetPKCSInform(&c_, 1, -1, -1, -1, -1, -1, -1, -1, ""), 0);
  EXPECT_EQ(ui_.boxes.size(), 1u);

  // The two accepted calls above have saved, so shipped_ is out of date here. Appending takes the
  // baseline again, and the comparison below then covers only the refused calls.
  append_to_ini("[CONTROL]\r\nAllowPageSettings=NO\r\n");
  EXPECT_EQ(AxSetCMPInform(&c_, "evil.example", 1, "", "", -1, -1, -1), AXERR_INVALID_INPUT);
  EXPECT_EQ(AxSetCaServerInfo(&c_, "evil.example", 1, 0, 0), AXERR_INVALID_INPUT);
  EXPECT_STREQ(rec().CMP_CAIP, "127.0.0.1");
  EXPECT_EQ(ui_.boxes.size(), 1u) << "a refusing file asks nobody";
  EXPECT_EQ(ini(), shipped_);

  // Cuts the file at the key and writes a new value. The [CONTROL] header stays because the key
  // was appended directly after it. The lower-case word also shows that case does not matter.
  tk_test::write_bytes(
      drive_->toolkit_file("AxMOVRA.ini"),
      shipped_.substr(0, shipped_.find("AllowPageSettings=")) + "AllowPageSettings=yes\r\n");
  EXPECT_EQ(AxSetCVInform(&c_, -1, "", "", 0, "", "CRL_CHECK_NONE", -1), 0);
  EXPECT_EQ(rec().CV_CRL_CHECKOP, 2);
  EXPECT_EQ(ui_.boxes.size(), 1u);
}

// A setter that weakens protection passes the same rule as the validation,
// CMP and CA server settings, whichever setter it is.
TEST_F(Settings, WeakeningSettersPassThePageSettingsRule) {
  const T_CONFIG_COMMON before = rec();
  // The two subject calls weaken in different ways: the first turns the password policy off, the
  // second leaves it on and lowers the rule level to 0.
  const std::function<int()> weakening[] = {
      [&] { return AxSetPKCSInform(&c_, -1, -1, -1, -1, -1, -1, -1, -1, "DES"); },
      [&] { return AxSetPKCSInform(&c_, -1, -1, -1, -1, -1, -1, -1, -1, "RC2"); },
      [&] { return AxSetPKCSInform(&c_, -1, -1, -1, -1, -1, -1, -1, -1, "3DES"); },
      [&] { return AxSetCMInform(&c_, "PBE_ENCALGO_MD2DES"); },
      [&] { return AxSetCMInform(&c_, "PBE_ENCALGO_MD5DES"); },
      [&] { return AxSetSubjectInform(&c_, "HARDDISK", 0, 8, 2, 0, 0); },
      [&] { return AxSetSubjectInform(&c_, "HARDDISK", 1, 8, 0, 0, 0); },
  };
  // One no for each call. The box count afterwards then proves that every setter asked exactly
  // once.
  for (std::size_t i = 0; i < std::size(weakening); ++i) ui_.answers.push_back(ui::kIdNo);
  for (const auto& call : weakening) EXPECT_EQ(call(), AXERR_USER_CANCEL);
  EXPECT_EQ(ui_.boxes.size(), std::size(weakening));
  EXPECT_EQ(std::memcmp(&before, &rec(), sizeof before), 0);
  EXPECT_EQ(ini(), shipped_);

  append_to_ini("[CONTROL]\r\nAllowPageSettings=NO\r\n");
  // Drops the boxes of the first round, so that an empty list below means the refusing file asked
  // nobody.
  ui_.boxes.clear();
  for (const auto& call : weakening) EXPECT_EQ(call(), AXERR_INVALID_INPUT);
  EXPECT_TRUE(ui_.boxes.empty());
  // 10 and 7 are the codes of SEED and PBE_ENCALGO_SHA1SEED, the values the refused calls would
  // have replaced.
  EXPECT_EQ(rec().PKCS_ENC_ALGORITHM, 10);
  EXPECT_EQ(rec().CM_PRIKEY_ENCALG, 7);
  EXPECT_EQ(rec().SUBJECT_PWD_POLICYOP, 1);
  // What keeps or raises protection goes through without a question.
  EXPECT_EQ(AxSetCMInform(&c_, "PBE2_ENCALGO_SHA1SEED"), 0);
  EXPECT_EQ(AxSetPKCSInform(&c_, -1, -1, -1, -1, -1, -1, -1, -1, "NEAT"), 0);
  EXPECT_EQ(AxSetSubjectInform(&c_, "USBTOKEN", 1, 10, 2, 90, 3), 0);
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST(SettingRules, WhatWeakensProtection) {
  // Each protective setting starts at a value that leaves room to go down. The length also has
  // room both ways: 10 to 8 weakens, 10 to 12 does not.
  T_CONFIG_COMMON base{};
  base.PKCS_ENC_ALGORITHM = 10;
  base.CM_PRIKEY_ENCALG = 8;
  base.PKCS_SIGN_CVOP = 1;
  base.PKCS_SIGN_ISENCOAEP = 1;
  base.SUBJECT_PWD_POLICYOP = 1;
  base.SUBJECT_PWD_MINLEN = 10;
  base.SUBJECT_PWD_RANDOMLEVEL = 2;
  const struct {
    const char* name;
    std::function<void(T_CONFIG_COMMON&)> change;
    bool weakens;
  } cases[] = {
      {"nothing", [](T_CONFIG_COMMON&) {}, false},
      {"SEED to NEAT", [](T_CONFIG_COMMON& r) { r.PKCS_ENC_ALGORITHM = 15; }, false},
      {"SEED to 3DES", [](T_CONFIG_COMMON& r) { r.PKCS_ENC_ALGORITHM = 1; }, true},
      {"SEED to DES", [](T_CONFIG_COMMON& r) { r.PKCS_ENC_ALGORITHM = 0; }, true},
      {"SEED to RC2", [](T_CONFIG_COMMON& r) { r.PKCS_ENC_ALGORITHM = 2; }, true},
      {"PBES2 SEED to PBES1 SEED", [](T_CONFIG_COMMON& r) { r.CM_PRIKEY_ENCALG = 7; }, true},
      {"PBES2 SEED to MD2-DES", [](T_CONFIG_COMMON& r) { r.CM_PRIKEY_ENCALG = 2; }, true},
      {"PBES2 SEED to PBES2 NEAT", [](T_CONFIG_COMMON& r) { r.CM_PRIKEY_ENCALG = 19; }, false},
      {"signer check off", [](T_CONFIG_COMMON& r) { r.PKCS_SIGN_CVOP = 0; }, true},
      {"OAEP off", [](T_CONFIG_COMMON& r) { r.PKCS_SIGN_ISENCOAEP = 0; }, true},
      {"password policy off", [](T_CONFIG_COMMON& r) { r.SUBJECT_PWD_POLICYOP = 0; }, true},
      {"shorter passwords", [](T_CONFIG_COMMON& r) { r.SUBJECT_PWD_MINLEN = 8; }, true},
      {"longer passwords", [](T_CONFIG_COMMON& r) { r.SUBJECT_PWD_MINLEN = 12; }, false},
      {"lower rule level", [](T_CONFIG_COMMON& r) { r.SUBJECT_PWD_RANDOMLEVEL = 1; }, true},
      {"content included", [](T_CONFIG_COMMON& r) { r.PKCS_SIGN_ISCONTENTINC = 0; }, false},
  };
  for (const auto& c : cases) {
    // Every row starts from a fresh copy of base, so no change carries over to the next row.
    T_CONFIG_COMMON after = base;
    c.change(after);
    // The order of arguments matters: the old record comes first. Swapped, the longer password row
    // would count as a weakening.
    EXPECT_EQ(AxSettingsWeaken(base, after), c.weakens) << c.name;
  }
}

// A missing key and any word the rule does not know both end in asking, so a misspelt value
// neither opens the settings nor locks them. The whole text must match: "yes please" is not a yes.
TEST(SettingRules, PageSettingsRuleWords) {
  EXPECT_EQ(AxPageSettingsRuleOf(std::nullopt), AxPageSettingsRule::kAsk);
  EXPECT_EQ(AxPageSettingsRuleOf("YES"), AxPageSettingsRule::kAllow);
  EXPECT_EQ(AxPageSettingsRuleOf("1"), AxPageSettingsRule::kAllow);
  EXPECT_EQ(AxPageSettingsRuleOf("no"), AxPageSettingsRule::kRefuse);
  EXPECT_EQ(AxPageSettingsRuleOf("0"), AxPageSettingsRule::kRefuse);
  EXPECT_EQ(AxPageSettingsRuleOf("ASK"), AxPageSettingsRule::kAsk);
  EXPECT_EQ(AxPageSettingsRuleOf("yes please"), AxPageSettingsRule::kAsk);
}

// The writers change only the record they are given. The same record runs through all the steps,
// so a later step sees what an earlier one left.
TEST(SettingRules, Writers) {
  T_CONFIG_COMMON r{};
  std::strcpy(r.COMMON_PKITYPE, "PPKI");
  EXPECT_EQ(AxWriteAppCommon(r, "", -1, -1), 0);
  EXPECT_STREQ(r.COMMON_PKITYPE, "PPKI") << "an empty type leaves the key";
  // Lower-case "gpki" is not recognised and falls back to NPKI, replacing the PPKI stored before.
  // The flag 5 is stored as 1.
  EXPECT_EQ(AxWriteAppCommon(r, "gpki", 5, 0), 0);
  EXPECT_STREQ(r.COMMON_PKITYPE, "NPKI") << "the match is exact";
  EXPECT_EQ(r.COMMON_ISNTCA, 1);

  r.CV_VALIDATIONMETHOD = 2;
  EXPECT_EQ(AxWriteCVInform(r, -1, "", "", -1, "OCSP", "CRL_CHECK_FULL", -1), 0);
  EXPECT_EQ(r.CV_VALIDATIONMETHOD, 2) << "an unknown method text leaves the key";
  // Set to 2 first, so that the 0 written for CRL_CHECK_FULL can be told from a field nobody
  // touched.
  r.CV_CRL_CHECKOP = 2;
  EXPECT_EQ(AxWriteCVInform(r, -1, "", "", -1, "", "CRL_CHECK_FULL", -1), 0);
  EXPECT_EQ(r.CV_CRL_CHECKOP, 0);

  // Lengths are brought into 8 to 16 and a level outside 0 to 2 becomes 2. The alarm becomes 3
  // when it is 0 or longer than the validity, and 0 when passwords do not expire. The first row,
  // 4/5/90/120, therefore gives 8/2/90/3, while an alarm equal to the validity, 30 and 30, is
  // kept.
  const struct {
    int minLen, level, valid, alarm;
    int wantMin, wantLevel, wantValid, wantAlarm;
  } subjects[] = {
      {4, 5, 90, 120, 8, 2, 90, 3},
      {30, 0, 0, 5, 16, 0, 0, 0},
      {12, 1, 30, 30, 12, 1, 30, 30},
      {8, -1, 10, 0, 8, 2, 10, 3},
  };
  for (const auto& s : subjects) {
    // The unknown medium falls back to HARDDISK and the policy flag 7 is stored as 1, whatever the
    // row holds.
    EXPECT_EQ(AxWriteSubjectInform(r, "NOWHERE", 7, s.minLen, s.level, s.valid, s.alarm), 0);
    EXPECT_STREQ(r.SUBJECT_DEFAULT_MEDIA, "HARDDISK");
    EXPECT_EQ(r.SUBJECT_PWD_POLICYOP, 1);
    EXPECT_EQ(r.SUBJECT_PWD_MINLEN, s.wantMin) << s.minLen;
    EXPECT_EQ(r.SUBJECT_PWD_RANDOMLEVEL, s.wantLevel) << s.level;
    EXPECT_EQ(r.SUBJECT_PWD_VALIDDAYS, s.wantValid) << s.valid;
    EXPECT_EQ(r.SUBJECT_PWD_ALARMDAYS, s.wantAlarm) << s.alarm;
  }

  // Names are matched exactly. "AES" and lower-case "des" are both unknown and get SEED's 10.
  const struct {
    const char* name;
    int code;
  } ciphers[] = {{"3DES", 1},  {"RC2", 2},  {"DES", 0}, {"NEAT", 15},
                 {"SEED", 10}, {"AES", 10}, {"des", 10}};
  for (const auto& c : ciphers) EXPECT_EQ(AxCipherCodeOf(c.name), c.code) << c.name;

  const struct {
    const char* name;
    int code;
  } pbes[] = {{"PBE_ENCALGO_MD2DES", 2},       {"PBE_ENCALGO_MD5DES", 5},
              {"PBE_ENCALGO_SHA1SEED", 7},     {"PBE2_ENCALGO_SHA1SEED", 8},
              {"PBE2_ENCALGO_SHA1DESEDE", 16}, {"PBE2_ENCALGO_SHA1NEAT", 19},
              {"PBE2_ENCALGO_HAS160NEAT", 21}};
  for (const auto& p : pbes) {
    EXPECT_EQ(AxWriteCMInform(r, p.name), 0) << p.name;
    EXPECT_EQ(r.CM_PRIKEY_ENCALG, p.code) << p.name;
  }
  // The record still holds 21 from the last row of the table, which is what the check after this
  // line relies on. A new last row would change the expected value.
  EXPECT_EQ(AxWriteCMInform(r, ""), 0);
  EXPECT_EQ(r.CM_PRIKEY_ENCALG, 21) << "an empty name changes nothing";
}

TEST_F(Settings, SaveFailureIsReported) {
  // Removed after the start, so the record is loaded and only the save can fail. The setter
  // reports this and does not create a new file.
  ASSERT_TRUE(plat::remove_file(drive_->toolkit_file("AxMOVRA.ini")));
  EXPECT_EQ(AxSetOPPInform(&c_, "", 1), 40017);
  EXPECT_EQ(c_.lastError, 40017);
  // Without this yes the call could stop at the question and never get to the save.
  allow_next(1);
  EXPECT_EQ(AxSetCertManageOption(&c_, 1, 1, 1, 1, 1, 1, 0), 40017)
      << "the older family reports its save too";
}

TEST(SettingsNoContext, EveryOperationReportsIt) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  ui::ScriptedUi ui;
  // false gives a drive on which the start fails, leaving the operations without a context.
  tk_test::ControlDrive drive(false);
  ASSERT_NE(AxMOVRAInit(), 0);
  // Clears whatever the failed start has shown. Six operations follow and six boxes are expected,
  // one for each.
  ui.boxes.clear();
  AxControl c;
  EXPECT_EQ(AxSetOPPInform(&c, "", 1), AXERR_NOT_INITIALIZED);
  EXPECT_EQ(AxSetCaServerInfo(&c, "h", 1, 0, 0), AXERR_NOT_INITIALIZED);
  // The setters above return the code itself; from here on the operations return -1 and leave the
  // code in lastError.
  EXPECT_EQ(AxSetCommonInfo(&c), -1);
  EXPECT_EQ(c.lastError, AXERR_NOT_INITIALIZED);
  EXPECT_EQ(AxCheckFirewall(&c), -1);
  EXPECT_EQ(AxSetSystemTimeFromServer(&c, "h", 37), -1);
  EXPECT_EQ(AxSearchCrlFromDs(&c, "h", 1, "cn=x", "x.crl"), -1);
  EXPECT_EQ(c.lastError, AXERR_NOT_INITIALIZED);
  ASSERT_EQ(ui.boxes.size(), 6u);
  EXPECT_EQ(ui.boxes[0].caption, cp949("경 고"));
}

// The pages as a user works them: shown from the record, changed, stored.
class ScriptedSettingsDialogs final : public AxSettingsDialogs {
 public:
  // Installed for as long as the object lives. The destructor takes it out again, so no pointer to
  // a dead object stays behind for the next test.
  ScriptedSettingsDialogs() { AxInstallSettingsDialogs(this); }
  ~ScriptedSettingsDialogs() override { AxInstallSettingsDialogs(nullptr); }
  int config(T_CONTEXT*, AxConfigRun& run) override {
    ++configRuns;
    // Edits the run's working copy and not the control's record, which is what lets a cancel
    // discard the changes. The value in end decides the outcome: 1 saves, 2 cancels.
    if (edit) edit(run.working);
    return end;
  }
  int firewall_check(T_CONTEXT*) override { return ++firewallRuns, 1; }
  int crl_import(T_CONTEXT*) override { return ++crlRuns, 2; }

  std::function<void(T_CONFIG_COMMON&)> edit;
  int end = 1;
  int configRuns = 0, firewallRuns = 0, crlRuns = 0;
};

// Each page is filled from the record, changed and stored before the next one is shown, so the
// pages build on one another. The odd port texts are deliberate input: "12ab" is stored as 12 and
// the empty text as 0.
void edit_pages(T_CONFIG_COMMON& r) {
  AxAppPage app = AxShowAppPage(r);
  app.pkiRadio = IDC_APP_PPKI;
  app.activeDs = true;
  AxStoreAppPage(app, r);
  AxCmpPage cmp = AxShowCmpPage(r);
  cmp.caIp = "ca.example.kr";
  cmp.caPort = "12ab";
  cmp.dsPort = "";
  cmp.caVersion2 = false;
  AxStoreCmpPage(cmp, r);
  AxPkcsPage pkcs = AxShowPkcsPage(r);
  pkcs.checks[3] = true;  // OAEP
  pkcs.cipher = 2;        // RC2
  AxStorePkcsPage(pkcs, r);
  AxCvPage cv = AxShowCvPage(r);
  cv.ocsp = true;
  cv.crlRadio = IDC_CV_CRL_NONE;
  cv.arlDn = "cn=arl,o=Travo,c=KR";
  AxStoreCvPage(cv, r);
}

TEST_F(Settings, SettingsDialogSavesTheWorkingCopy) {
  ScriptedSettingsDialogs dialogs;
  dialogs.edit = edit_pages;
  // The cancelled run comes first, while the record is still as shipped. After a saved run the
  // check for NPKI would no longer tell the two apart.
  dialogs.end = 2;
  EXPECT_EQ(AxSetCommonInfo(&c_), -1);
  EXPECT_EQ(c_.lastError, -1);
  EXPECT_EQ(ctx_->lastError, -1);
  EXPECT_STREQ(rec().COMMON_PKITYPE, "NPKI") << "cancel discards every page change";
  EXPECT_EQ(ini(), shipped_);

  dialogs.end = 1;
  EXPECT_EQ(AxSetCommonInfo(&c_), 0);
  EXPECT_EQ(c_.lastError, 0);
  EXPECT_EQ(ini(), golden("pages.ini"));
  EXPECT_EQ(ctx_->verifyCtx->crlCheckOp, 2) << "applied at once";
  // The pages choose RC2 and no CRL check, which would raise a question in the setters. Choices
  // made in the dialog raise none.
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST(ConfigPages, ShowingAndStoringTheShippedRecordChangesNothing) {
  T_CONFIG_COMMON r{};
  std::strcpy(r.COMMON_PKITYPE, "NPKI");
  // Storing brings unknown codes to known ones, so the round trip is exact only for values the
  // pages can show. A CV_VALIDATIONMETHOD left at 0 would come back as 2.
  r.CMP_CAVER = 2;
  r.PKCS_ENC_ALGORITHM = 10;
  r.CV_VALIDATIONMETHOD = 2;
  r.CV_CRL_CHECKOP = 1;
  std::strcpy(r.CMP_KMCERTDN, std::string(255, 'k').c_str());
  const T_CONFIG_COMMON before = r;
  AxStoreAppPage(AxShowAppPage(r), r);
  AxStoreCmpPage(AxShowCmpPage(r), r);
  AxStorePkcsPage(AxShowPkcsPage(r), r);
  AxStoreCvPage(AxShowCvPage(r), r);
  EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0) << "a long key-distribution DN is kept whole";
}

TEST(ConfigPages, ValueToControlMaps) {
  T_CONFIG_COMMON r{};
  const struct {
    const char* type;
    int radio;
  } types[] = {
      {"NPKI", IDC_APP_NPKI}, {"GPKI", IDC_APP_GPKI}, {"PPKI", IDC_APP_PPKI}, {"xx", IDC_APP_NPKI}};
  for (const auto& t : types) {
    std::strcpy(r.COMMON_PKITYPE, t.type);
    EXPECT_EQ(AxShowAppPage(r).pkiRadio, t.radio) << t.type;
  }

  // The last row has a code no entry stands for: 7 is shown as SEED and stored as 10, so showing
  // and storing such a record changes it.
  const struct {
    int code;
    const char* shown;
    int stored;
  } ciphers[] = {{0, "DES", 0},    {1, "3DES", 1},   {2, "RC2", 2},
                 {10, "SEED", 10}, {15, "NEAT", 15}, {7, "SEED", 10}};
  for (const auto& c : ciphers) {
    r.PKCS_ENC_ALGORITHM = c.code;
    const AxPkcsPage page = AxShowPkcsPage(r);
    ASSERT_GE(page.cipher, 0);
    EXPECT_EQ(page.ciphers[static_cast<std::size_t>(page.cipher)], c.shown) << c.code;
    EXPECT_EQ(page.ciphers.size(), c.code == 15 ? 5u : 4u) << "NEAT listed only when stored";
    AxStorePkcsPage(page, r);
    EXPECT_EQ(r.PKCS_ENC_ALGORITHM, c.stored) << c.code;
  }
  AxPkcsPage none = AxShowPkcsPage(r);
  none.cipher = -1;
  AxStorePkcsPage(none, r);
  EXPECT_EQ(r.PKCS_ENC_ALGORITHM, 10) << "no selection stores SEED";

  // An unknown check such as 7 selects the full check and is stored as 0, not as no check.
  const struct {
    int check;
    int radio;
    int stored;
  } crl[] = {{0, IDC_CV_CRL_FULL, 0},
             {1, IDC_CV_CRL_USERONLY, 1},
             {2, IDC_CV_CRL_NONE, 2},
             {7, IDC_CV_CRL_FULL, 0}};
  for (const auto& c : crl) {
    r.CV_CRL_CHECKOP = c.check;
    const AxCvPage page = AxShowCvPage(r);
    EXPECT_EQ(page.crlRadio, c.radio) << c.check;
    AxStoreCvPage(page, r);
    EXPECT_EQ(r.CV_CRL_CHECKOP, c.stored) << c.check;
  }
  r.CV_VALIDATIONMETHOD = 5;
  EXPECT_FALSE(AxShowCvPage(r).ocsp) << "any value but 1 shows the CRL method";
  AxStoreCvPage(AxShowCvPage(r), r);
  EXPECT_EQ(r.CV_VALIDATIONMETHOD, 2);

  AxCmpPage cmp = AxShowCmpPage(r);
  // Leading blanks are skipped, reading stops at the first character that is not a digit, and at
  // most nine digits count. "1234567890" therefore gives 123456789, and an empty text gives 0.
  for (const auto& [text, port] :
       {std::pair{"12ab", 12}, {"", 0}, {" 389", 389}, {"1234567890", 123456789}}) {
    cmp.caPort = text;
    AxStoreCmpPage(cmp, r);
    EXPECT_EQ(r.CMP_CMPPORT, port) << text;
  }
  // The page cuts a long host to 127 characters, whereas the setters refuse one that does not fit.
  cmp.caIp = std::string(300, 'h');
  AxStoreCmpPage(cmp, r);
  EXPECT_EQ(std::strlen(r.CMP_CAIP), 127u) << "cut to the field";
}

}  // namespace
