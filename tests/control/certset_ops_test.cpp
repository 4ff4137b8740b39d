// The operations on a chosen set over the test PKI's key folders on a
// mapped drive C:: the password change and its roll-back, deletion with
// its proof of ownership, copy to a removable disk, the password-age
// notice, the conversion dialog's decisions, the information methods and
// the certificate manager's buttons that run them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "certset_ops_fixture.h"
#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/convert_dialog.h"
#include "control/certset_ops/convert_ids.h"
#include "control/certset_ops/target_medium.h"
#include "control/errors.h"
#include "control/media/cert_manager.h"
#include "control/media/media_ids.h"
#include "control/media/removable_drives.h"
#include "control/operations.h"
#include "env/messages.h"
#include "foundation/x509/cert_text.h"
#include "storage/config/config_common.h"
#include "storage/media/media_backend.h"
#include "storage/media/media_items.h"

namespace {

using tk_test::cp949;
using tk_test::kUser01;
using tk_test::kUser03;
using tk_test::kUser06;

// Each password opens the keys of the user with the same number as shipped in the test PKI. Tests
// that change a set leave it under another password until it is installed again.
const char kPassword01[] = "Npki#Test01";
const char kPassword03[] = "Npki#Test03";
const char kPassword06[] = "Npki#Test06";
const char kNewPassword[] = "Fresh#Pw2026";

// File media whose writes or removals of one item fail, as a full disk or a
// locked file would make them.
int failingItem = 0;
// Refuses the one item named by failingItem and passes the rest to the real file medium, so
// earlier items do reach the disk and a roll-back has something to undo.
int failing_write(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int cls, const CSSM_DATA* data) {
  if (item == failingItem) return 40004;
  return TI_FileMediaBackend().write(ctx, mi, item, cls, data);
}
int failing_remove(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int cls) {
  if (item == failingItem) return 40004;
  return TI_FileMediaBackend().remove(ctx, mi, item, cls);
}
// Reading stays real, so the operations can load and check the keys before the refused step comes.
const T_MEDIA_BACKEND kFailingBackend = {TI_FileMediaBackend().read, failing_write,
                                         failing_remove};

class CertsetOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip must come before anything is built on the drive. This is also why the drive is held
    // by a pointer and created here instead of being a plain member.
    TK_SKIP_WITHOUT_DRIVE_MAP();
    drive_ = std::make_unique<tk_test::CertsetDrive>(std::vector<std::string>{kUser01, kUser03,
                                                                              kUser06});
    // The library starts after the drive exists, since the drive holds the configuration with the
    // yessign media.
    ASSERT_EQ(AxMOVRAInit(), 0);
  }
  void TearDown() override {
    // The backend and failingItem are global and outlive a test. They are restored here as well as
    // in the tests, because a failed ASSERT leaves a test body before its own restoring line.
    TI_SetMediaBackend(T_MEDIA_FILE, &TI_FileMediaBackend());
    failingItem = 0;
  }
  T_CONTEXT* ctx() { return AxToolkitContext(); }
  // Points at the live configuration, so a test changes the password rule by writing to the
  // fields.
  T_CONFIG_COMMON* config() { return T_GetConfigInfo(ctx()); }
  std::string file(const std::string& dn, const char* name) {
    return tk_test::read_bytes(drive_->set_file(dn, name));
  }

  // Members are destroyed in reverse order, so the script and the user interface go before the
  // drive and its files.
  std::unique_ptr<tk_test::CertsetDrive> drive_;
  ui::ScriptedUi ui_;
  tk_test::CertsetScript script_;
  char msg_[AX_OP_MESSAGE_SIZE] = {};
};

// ---- Password change

TEST_F(CertsetOps, ChangeRenewsEveryKeyUnderTheNewPasswordOnly) {
  struct Case {
    std::string dn;
    const char* password;
    std::vector<int> items;
  } cases[] = {
      {kUser01, kPassword01, {1, 2}},  // SEED with PBKDF1, both keys
      {kUser03, kPassword03, {1}},     // SEED with the fixed IV, signing key only
      {kUser06, kPassword06, {1}},     // the PKCS#12 manner
  };
  for (const Case& c : cases) {
    T_MEDIA_INFO set = tk_test::hard_disk_set(c.dn, nullptr);
    std::vector<std::string> before;
    for (int item : c.items) {
      // The plain key octets are kept before the change. Equality afterwards shows that the same
      // key was wrapped again, not merely that some key opens.
      before.push_back(tk_test::open_key(set, item, c.password));
      ASSERT_FALSE(before.back().empty()) << c.dn << " item " << item;
    }
    ASSERT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, c.password, kNewPassword, msg_), 0)
        << c.dn << ": " << msg_;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(tk_test::open_key(set, c.items[i], kNewPassword), before[i]) << c.dn;
      // The old password must open nothing, for both keys of the first user. A key skipped by the
      // change would still open here and fail the test.
      EXPECT_TRUE(tk_test::open_key(set, c.items[i], c.password).empty()) << c.dn;
    }
  }
}

TEST_F(CertsetOps, AFailureBetweenTheTwoKeysLeavesTheOldSetWhole) {
  // The encrypted files are compared byte by byte. Wrapping a key again under the old password
  // could still open but would not be the roll-back that is wanted.
  const std::string sign = file(kUser01, "signPri.key"), km = file(kUser01, "kmPri.key");
  T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);

  // The second key cannot be written: the first one gets its old bytes back.
  failingItem = T_ITEM_KM_KEY;
  // An ASSERT, because with the real backend still in place the change would succeed and the
  // expectations after it would mean nothing.
  ASSERT_EQ(TI_SetMediaBackend(T_MEDIA_FILE, &kFailingBackend), 0);
  EXPECT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, kPassword01, kNewPassword, msg_), -1);
  // The return value is a plain -1, and the medium's own error 40004 reaches the caller through
  // the message text.
  EXPECT_STREQ(msg_, T_GetErrorMessage(ctx(), 40004));
  EXPECT_EQ(file(kUser01, "signPri.key"), sign);
  EXPECT_EQ(file(kUser01, "kmPri.key"), km);
  // The real medium returns here, so that a refusal in the next part can come from the password
  // and not from the failing item.
  TI_SetMediaBackend(T_MEDIA_FILE, &TI_FileMediaBackend());

  // A wrong old password stops the change before anything is written.
  EXPECT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, "Wrong#Pass1", kNewPassword, msg_), -1);
  EXPECT_STRNE(msg_, "");
  EXPECT_EQ(file(kUser01, "signPri.key"), sign);
  EXPECT_EQ(file(kUser01, "kmPri.key"), km);
  for (int item : {1, 2}) {
    EXPECT_FALSE(tk_test::open_key(set, item, kPassword01).empty());
    EXPECT_TRUE(tk_test::open_key(set, item, kNewPassword).empty());
  }
}

TEST_F(CertsetOps, ChangeRefusalsFollowTheConfiguredRule) {
  // The message column has three forms: empty for an accepted password, the marker __library__ for
  // the text of the library's last error, and otherwise the literal text, converted to CP949 for
  // the comparison. The same password, Digit1Aaaa#, is refused at level 2 and accepted at level 1;
  // a password without digits is refused at level 1 and accepted at level 0.
  struct Case {
    int policy, level;
    const char* newPassword;
    std::string message;  // empty: accepted
  } cases[] = {
      {0, 0, kPassword06, "이전 패스워드와 새 패스워드가 같습니다."},
      {1, 1, "NoDigitsHere#", "__library__"},
      {1, 2, "Digit1Aaaa#", "__library__"},  // a character more than twice
      {1, 1, "Digit1Aaaa#", ""},               // repetition is checked from level 2
      {1, 0, "NoDigitsAtAll#", ""},
  };
  for (const Case& c : cases) {
    // An accepted case leaves the set under its new password. Without the fresh copy, the last
    // round would present kPassword06 to keys that now open with Digit1Aaaa#, and fail for the
    // wrong reason.
    drive_->install(kUser06, tk_test::kUsers);
    config()->SUBJECT_PWD_POLICYOP = c.policy;
    config()->SUBJECT_PWD_RANDOMLEVEL = c.level;
    T_MEDIA_INFO set = tk_test::hard_disk_set(kUser06, nullptr);
    // Cleared so that a text from the round before cannot pass for this round's message.
    std::memset(msg_, 0, sizeof msg_);
    const int rc = AxChangeCertPassword(ctx(), &set, 1, 1, kPassword06, c.newPassword, msg_);
    if (c.message.empty()) {
      EXPECT_EQ(rc, 0) << c.newPassword << ": " << msg_;
      EXPECT_FALSE(tk_test::open_key(set, 1, c.newPassword).empty());
      continue;
    }
    EXPECT_EQ(rc, -1) << c.newPassword;
    if (c.message == "__library__")
      EXPECT_STREQ(msg_, T_GetLastErrorMessage(ctx())) << c.newPassword;
    else
      EXPECT_EQ(std::string(msg_), cp949(c.message));
    EXPECT_FALSE(tk_test::open_key(set, 1, kPassword06).empty()) << c.newPassword;
  }
}

TEST_F(CertsetOps, MissingPasswordsAreAskedWithTheRuleSettings) {
  config()->SUBJECT_PWD_POLICYOP = 1;
  config()->SUBJECT_PWD_RANDOMLEVEL = 1;
  config()->SUBJECT_PWD_MINLEN = 12;
  T_MEDIA_INFO set = tk_test::hard_disk_set(kUser06, nullptr);
  // Null for both passwords opens the change dialog. Nothing is queued, so the script records the
  // settings as 1112 and answers Cancel.
  EXPECT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, nullptr, nullptr, msg_), -1);
  EXPECT_STREQ(msg_, "") << "a cancel has no text";

  config()->SUBJECT_PWD_MINLEN = 20;  // outside 8 to 16: the dialog asks for 8
  script_.changes.push_back({AX_END_OK, kPassword06, kNewPassword});
  // An empty old password counts as missing just like a null one. The minimum of 20 is replaced by
  // 8, which gives the second recorded value, 1000 + 100 + 8 = 1108.
  EXPECT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, "", nullptr, msg_), 0);
  EXPECT_EQ(script_.changeRuns, (std::vector<int>{1112, 1108}));
  EXPECT_FALSE(tk_test::open_key(set, 1, kNewPassword).empty());

  // Longer than any password field: refused rather than cut.
  const std::string tooLong(AX_PASSWORD_MAX + 1, 'a');
  // The old password is kNewPassword by now, since the call before changed it. It is correct, so
  // the refusal comes from the length of the new one.
  EXPECT_EQ(AxChangeCertPassword(ctx(), &set, 1, 1, kNewPassword, tooLong.c_str(), msg_), -1);
  EXPECT_FALSE(tk_test::open_key(set, 1, kNewPassword).empty());
}

// ---- Deletion

TEST_F(CertsetOps, DeletingAnOwnSetNeedsThePasswordThatOpensIt) {
  const std::vector<std::string> names = {"signPri.key", "signCert.der", "kmPri.key",
                                          "kmCert.der"};
  // Counts how many of the four files exist, so 4 means an untouched set and 0 a complete
  // deletion; a value between them would show a partial one.
  auto present = [&] {
    int n = 0;
    for (const std::string& name : names) n += plat::file_exists(drive_->set_file(kUser01, name.c_str()));
    return n;
  };
  T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);
  // This answers the warning box that precedes the deletion, not the password prompt.
  ui_.answers = {ui::kIdCancel};
  EXPECT_EQ(AxDeleteCert(ctx(), &set, 3, 1, 1, msg_), -1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // rfind from position 0 returning 0 means that the text begins with these words; the remainder
  // of the warning is left open.
  EXPECT_EQ(ui_.boxes[0].text.rfind(cp949("인증서를 삭제할 경우"), 0), 0u);
  EXPECT_EQ(script_.prompts.size(), 0u) << "no password is asked after Cancel";

  script_.typed.push_back({AX_END_OK, "Wrong#Pass1"});
  EXPECT_NE(AxDeleteCert(ctx(), &set, 3, 1, 1, msg_), 0);
  EXPECT_EQ(script_.prompts, (std::vector<int>{AX_PW_CERT}));
  EXPECT_EQ(present(), 4) << "nothing goes without the proof";
  EXPECT_EQ(ui_.waits.back(), cp949("인증서를 삭제하는 중입니다."));
  // The wait notice has to be closed on the failure path too, or it would stay on the screen after
  // the error.
  EXPECT_EQ(ui_.open_waits, 0);

  // The set is built anew so that no password from the previous prompt can remain in it and make
  // this prompt unnecessary.
  set = tk_test::hard_disk_set(kUser01, nullptr);
  script_.typed.push_back({AX_END_CANCEL, ""});
  EXPECT_EQ(AxDeleteCert(ctx(), &set, 3, 1, 0, msg_), -1);
  EXPECT_EQ(present(), 4);

  // A removal the medium refuses is reported and leaves the whole set,
  // keys unshredded.
  const std::string signKey = file(kUser01, "signPri.key");
  failingItem = T_ITEM_KM_KEY;
  ASSERT_EQ(TI_SetMediaBackend(T_MEDIA_FILE, &kFailingBackend), 0);
  // The set brings its password along. No typed answer is left in the queue, so a prompt at this
  // point would end in Cancel and not in the medium's error.
  set = tk_test::hard_disk_set(kUser01, kPassword01);
  // Deletion returns the medium's code itself, whereas the password change turns the same failure
  // into -1.
  EXPECT_EQ(AxDeleteCert(ctx(), &set, 3, 1, 0, msg_), 40004);
  EXPECT_STREQ(msg_, T_GetErrorMessage(ctx(), 40004));
  EXPECT_EQ(present(), 4);
  EXPECT_EQ(file(kUser01, "signPri.key"), signKey);
  TI_SetMediaBackend(T_MEDIA_FILE, &TI_FileMediaBackend());

  // A fresh copy on the real medium, so the final deletion does not depend on what the refused one
  // left behind.
  drive_->install(kUser01, tk_test::kUsers);
  set = tk_test::hard_disk_set(kUser01, kPassword01);
  EXPECT_EQ(AxDeleteCert(ctx(), &set, 3, 1, 0, msg_), 0);
  EXPECT_EQ(present(), 0);
}

// ---- Copy

char removable_letter = 'E';
// Reports E: alone as a ready removable disk and leaves every other letter at the probe's
// defaults, so the result does not depend on the drives of the machine that runs the test.
AxDriveProbe removable_probe(char letter) {
  AxDriveProbe p;
  if (letter == removable_letter) {
    p.type = plat::DriveType::removable;
    p.ready = true;
  }
  return p;
}

TEST_F(CertsetOps, CopyToARemovableDiskAsksBeforeReplacing) {
  tk_test::TempDir stick;
  // The temporary folder plays the removable disk. The mapping lets the copy reach it as E:, and
  // the prober below lets the search for removable disks find it.
  plat::map_drive('E', stick.path(), plat::DriveType::removable);
  AxSetDriveProber({removable_probe, [] { return 'C'; }});
  T_MEDIA_INFO set = tk_test::hard_disk_set(kUser01, nullptr);

  // No medium is queued, so the choice is cancelled. Unlike a cancelled password change, this
  // cancel does carry a text.
  EXPECT_EQ(AxCopyCertset(ctx(), &set, 3, 1, msg_), -1);
  EXPECT_EQ(std::string(msg_), cp949("사용자가 선택을 취소하였습니다."));
  EXPECT_EQ(script_.mediaPrompts, (std::vector<int>{1}));

  // One choice for each of the two copies that follow. A single typed password is enough, because
  // the second copy starts from a set that already has it.
  script_.mediaChoices = {AX_SUBKIND_REMOVABLE, AX_SUBKIND_REMOVABLE};
  script_.typed.push_back({AX_END_OK, kPassword01});
  ASSERT_EQ(AxCopyCertset(ctx(), &set, 3, 1, msg_), 0) << msg_;
  // The disk is searched for the certificate instead of assuming the folders above the set.
  // Exactly one hit is expected, and its folder must be named after the DN.
  std::vector<std::filesystem::path> copied;
  for (const auto& e : std::filesystem::recursive_directory_iterator(stick.path()))
    if (e.path().filename() == "signCert.der") copied.push_back(e.path());
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].parent_path().filename().string(), kUser01);
  const std::filesystem::path folder = copied[0].parent_path();
  for (const char* name : {"signCert.der", "kmCert.der"})
    EXPECT_EQ(tk_test::read_bytes((folder / name).string()), file(kUser01, name)) << name;

  // The copy opens with the same password.
  T_MEDIA_INFO copy{};
  copy.mediaKind = 1;
  copy.pathCategory = 1;
  copy.folderScheme = T_SCHEME_NPKI;
  // Turns the host path into the drive path a set holds: the length of the mapped folder is cut
  // off, E: is put in front and the slashes are turned round. With /tmp/s mapped, /tmp/s/NPKI/a
  // becomes E:\NPKI\a.
  const std::string root = "E:" + folder.string().substr(stick.path().size());
  std::string windowsRoot = root;
  for (char& ch : windowsRoot) ch = ch == '/' ? '\\' : ch;
  windowsRoot.copy(copy.rootPath, sizeof copy.rootPath - 1);
  EXPECT_EQ(tk_test::open_key(copy, 1, kPassword01), tk_test::open_key(set, 1, kPassword01));

  // The disk now holds the set, so the third call meets it and asks before replacing. Cancel ends
  // the copy with -1.
  ui_.answers = {ui::kIdCancel};
  set = tk_test::hard_disk_set(kUser01, kPassword01);
  EXPECT_EQ(AxCopyCertset(ctx(), &set, 3, 1, msg_), -1);
  ASSERT_FALSE(ui_.boxes.empty());
  EXPECT_EQ(ui_.boxes.back().text, cp949("이미 인증서가 있습니다. 바꾸시겠습니까?"));
  // The prober and the drive mapping are global, and TearDown does not restore them, so later
  // tests would still see E: without these two calls.
  AxSetDriveProber(AxDefaultDriveProber());
  plat::unmap_drive('E');
}

// ---- Password age

TEST(PasswordAge, NoticeByTheTimeLeft) {
  const time_t changed = 1'700'000'000;
  const time_t day = 86400;
  // The limit is 90 days and the notice begins 10 days before it. At 85 days 5 are left; with 11
  // hours to go the text says 0 days, not expired. Exactly 10 days left still gives a notice, one
  // second more gives none, and one second past the limit gives the expired text.
  struct Case {
    time_t now;
    std::string starts;  // empty: no notice
  } cases[] = {
      {changed + 90 * day + 1, "인증서 패스워드 변경 기한(90일)이 지났습니다."},
      {changed + 85 * day, "인증서 패스워드 변경 기한이 5일 남았습니다."},
      {changed + 90 * day - 11 * 3600, "인증서 패스워드 변경 기한이 0일 남았습니다."},
      {changed + 80 * day, "인증서 패스워드 변경 기한이 10일 남았습니다."},
      {changed + 80 * day - 1, ""},
  };
  for (const Case& c : cases) {
    const std::string text = AxPasswordAgeText(changed, c.now, 90, 10);
    // Silence needs an exact comparison, because an empty string is a prefix of any text and the
    // check below would accept every notice.
    if (c.starts.empty()) {
      EXPECT_EQ(text, "") << c.now - changed;
    } else {
      EXPECT_EQ(text.rfind(cp949(c.starts), 0), 0u) << text;
    }
  }
}

TEST_F(CertsetOps, PasswordAgeReadsTheKeyFilesTime) {
  // The three refusals differ: -1 without a context, 20007 for an empty path and 20001 for a file
  // that does not exist.
  EXPECT_EQ(AxWarnPasswordAge(nullptr, "x", 1, 1), -1);
  EXPECT_EQ(AxWarnPasswordAge(ctx(), "", 1, 1), 20007);
  EXPECT_EQ(AxWarnPasswordAge(ctx(), "C:\\missing.key", 1, 1), 20001);
  const std::string key = "C:\\Program Files\\NPKI\\yessign\\USER\\" + kUser01 + "\\signPri.key";
  // The file was written when the drive was set up, so nearly the whole limit of 3650 days is
  // left, far more than the 10 days of notice.
  EXPECT_EQ(AxWarnPasswordAge(ctx(), key.c_str(), 3650, 10), 0);
  EXPECT_TRUE(ui_.boxes.empty()) << "a key changed just now";
  // Sets the file's time back by 100 days, 10 past the limit used below. The time is changed
  // through the host path, while the operation reads it through drive C:.
  std::filesystem::last_write_time(drive_->set_file(kUser01, "signPri.key"),
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::hours(24 * 100));
  EXPECT_EQ(AxWarnPasswordAge(ctx(), key.c_str(), 90, 10), 0);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, cp949("인증서 패스워드 변경"));
  EXPECT_NE(ui_.boxes[0].text.find(cp949("(90일)이 지났습니다.")), std::string::npos);
}

// ---- Conversion dialog

TEST(ConvertDialog, StartAndButtonsFollowTheChosenRow) {
  ui::ScriptedUi ui;
  AxConvertRun run;
  // Without a chosen row there is nothing to export, so the dialog starts as an import from a PFX
  // file and disables the two boxes for the keys to include.
  run.rowChosen = false;
  AxConvertDialog d(run);
  d.start();
  EXPECT_EQ(d.view().title, cp949("인증서 파일 형식 변환"));
  EXPECT_EQ(d.view().arrow, "\xa2\xba");  // ▶
  EXPECT_EQ(d.view().checkedRadio, IDC_CONVERT_PFX);
  EXPECT_EQ(d.view().disabled, (std::set<int>{IDC_CONVERT_SIGNING, IDC_CONVERT_KEY_MANAGEMENT}));
  EXPECT_EQ(d.view().hidden, (std::set<int>{IDC_CONVERT_FILE2, IDC_CONVERT_BROWSE2}));
  EXPECT_EQ(d.view().media[d.view().selectedMedium], cp949("하드 디스크"));
  EXPECT_EQ(run.direction, AX_CONVERT_IMPORT);

  // Choosing the directory means export, which needs a row. The refusal must also put the radio
  // button and the direction back, or the view and the run would disagree.
  d.pick_directory();  // no row: refused
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, cp949("인증서를 선택하여 주십시오."));
  EXPECT_EQ(d.view().checkedRadio, IDC_CONVERT_PFX);
  EXPECT_EQ(run.direction, AX_CONVERT_IMPORT);

  EXPECT_FALSE(d.ok("", cp949("하드 디스크")));
  EXPECT_EQ(ui.boxes.back().text, cp949("파일 이름을 지정하십시오."));
  // A text of the full field size leaves no room for the terminating zero, so OK refuses it
  // instead of passing on a shortened name.
  EXPECT_FALSE(d.ok(std::string(AX_CONVERT_TEXT_SIZE, 'a'), "")) << "a name the field cannot hold";
  // Once accepted, both texts are stored in the run, from which the caller reads them after the
  // dialog has closed.
  EXPECT_TRUE(d.ok("C:\\in.pfx", cp949("하드 디스크")));
  EXPECT_STREQ(run.fileName, "C:\\in.pfx");
  EXPECT_EQ(std::string(run.mediumText), cp949("하드 디스크"));
  // An import looks for an existing file, so the browse dialog opens one; the export further down
  // asks for a name to save under.
  EXPECT_FALSE(d.browse().save);
  EXPECT_EQ(d.browse().defaultExtension, "pfx");

  // The opposite start: a chosen row makes the dialog begin as an export, with the medium fields
  // disabled because no target medium is needed. Store class 2 also changes the label to the
  // directory server.
  AxConvertRun chosen;
  chosen.rowChosen = true;
  chosen.storeClass = 2;
  AxConvertDialog e(chosen);
  e.start();
  EXPECT_EQ(e.view().arrow, "\xa2\xb8");  // ◀
  EXPECT_EQ(e.view().checkedRadio, IDC_CONVERT_DIRECTORY);
  EXPECT_EQ(e.view().disabled, (std::set<int>{IDC_CONVERT_MEDIUM_LABEL, IDC_CONVERT_MEDIUM}));
  EXPECT_EQ(e.view().directoryText, cp949("디렉토리 서버에서 가져오기"));
  EXPECT_EQ(chosen.direction, AX_CONVERT_EXPORT);
  EXPECT_TRUE(e.browse().save);
  EXPECT_EQ(e.browse().defaultExtension, "der");
  // The signing certificate cannot be left out. The click brings a message, and both the run and
  // the view must still show it as included.
  e.toggle_signing();
  EXPECT_EQ(ui.boxes.back().text, cp949("서명용 인증서는 반드시 포함 되어야 합니다."));
  EXPECT_TRUE(chosen.includeSigning && e.view().signingChecked);
  // The key management pair is optional, so the same kind of click takes effect here.
  e.toggle_key_management();
  EXPECT_FALSE(chosen.includeKeyManagement);
  // The same empty name is refused with another text than in the import, since an export asks for
  // a directory and not for a file.
  EXPECT_FALSE(e.ok("", ""));
  EXPECT_EQ(ui.boxes.back().text, cp949("디렉토리 이름을 지정하십시오."));
  // Going back to import enables the medium fields again. With a row chosen nothing stays
  // disabled, in contrast to the first dialog.
  e.pick_pfx();
  EXPECT_EQ(chosen.direction, AX_CONVERT_IMPORT);
  EXPECT_TRUE(e.view().disabled.empty());
}

// ---- Information methods

TEST_F(CertsetOps, CertInfoReadsTheSetFromTheSecondFolderOfItsCa) {
  drive_->install(kUser03, tk_test::kUsers2);
  // The empty file name leaves a trailing slash, and parent_path strips just that, which gives the
  // folder of the set. The set now exists in the second folder alone, so a search that stops at
  // the first one would fail.
  std::filesystem::remove_all(std::filesystem::path(drive_->set_file(kUser03, "")).parent_path());
  AxControl c;
  char* text = AxGetCertInfo(&c, kUser03.c_str());
  ASSERT_NE(text, nullptr) << c.lastError;
  // The returned text is owned by the caller, so it is copied and released before the checks that
  // could leave the test early.
  const std::string info = text;
  T_Free(nullptr, text);
  std::vector<std::string> fields;
  // Splits at each bar and keeps empty fields: a|b| gives a, b and an empty third one. In the last
  // round bar is npos, and substr then takes everything up to the end.
  for (std::size_t at = 0;;) {
    const std::size_t bar = info.find('|', at);
    fields.push_back(info.substr(at, bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  ASSERT_EQ(fields.size(), 5u) << info;
  EXPECT_EQ(fields[1], "TestUser03()0061234567890103");
  T_CERT_TEXT_INFO cert{};
  const std::string der = file(kUser03, "signCert.der");
  EXPECT_TRUE(der.empty()) << "the first folder no longer holds the set";
  const std::string kept = tk_test::read_bytes(drive_->set_file(kUser03, "signCert.der", tk_test::kUsers2));
  // The structure points into the string without copying it, so the string has to live until the
  // certificate has been read.
  CSSM_DATA d{static_cast<uint32_t>(kept.size()),
              reinterpret_cast<uint8_t*>(const_cast<char*>(kept.data()))};
  ASSERT_EQ(T_GetCertTextInfo(ctx(), &d, &cert), 0);
  EXPECT_EQ(fields[2], cert.validityStart);
  EXPECT_EQ(fields[3], cert.validityEnd);
  EXPECT_FALSE(fields[4].empty());
  EXPECT_EQ(c.lastError, 0);

  // The DN is used as a folder name, so one with path steps in it is refused as invalid input
  // before it can lead out of the USER folder.
  EXPECT_EQ(AxGetCertInfo(&c, "cn=x/../..,o=yessign,c=KR"), nullptr);
  EXPECT_EQ(c.lastError, AXERR_INVALID_INPUT);
}

TEST_F(CertsetOps, CertDataGivesOneDateAfterThePasswordOpensTheSet) {
  AxControl c;
  T_CERT_TEXT_INFO cert{};
  // The expected dates are read from the certificate file itself, so the test does not depend on
  // when the test PKI was issued.
  const std::string der = file(kUser01, "signCert.der");
  CSSM_DATA d{static_cast<uint32_t>(der.size()),
              reinterpret_cast<uint8_t*>(const_cast<char*>(der.data()))};
  ASSERT_EQ(T_GetCertTextInfo(ctx(), &d, &cert), 0);
  // The field name is compared with its case: Valid_to gives the end of validity, while valid_to
  // gives no result.
  struct Case {
    const char* field;
    const char* want;  // null: no result
  } cases[] = {{"Valid_to", cert.validityEnd}, {"Valid_from", cert.validityStart},
               {"valid_to", nullptr}};
  for (const Case& k : cases) {
    // The script hands over the set with the password already entered, as the selection dialog
    // does after OK.
    script_.choices.push_back(tk_test::hard_disk_set(kUser01, kPassword01));
    char* text = AxGetCertData(&c, k.field);
    if (k.want == nullptr) {
      EXPECT_EQ(text, nullptr) << k.field;
    } else {
      ASSERT_NE(text, nullptr) << k.field << " " << c.lastError;
      EXPECT_STREQ(text, k.want);
    }
    T_Free(nullptr, text);
    // Checked in every round, so the password must be gone from the control after the unknown
    // field name as well.
    EXPECT_STREQ(c.current.password, "") << "the password does not stay";
  }
  // One choice for each permitted attempt. The third wrong password ends the call with its own
  // error, and the empty queue proves that the selection really was opened three times.
  for (int i = 0; i < 3; ++i) script_.choices.push_back(tk_test::hard_disk_set(kUser01, "Wrong#1"));
  EXPECT_EQ(AxGetCertData(&c, "Valid_to"), nullptr);
  EXPECT_EQ(c.lastError, AXERR_PASSWORD_3_FAILURES);
  EXPECT_TRUE(script_.choices.empty());
}

TEST_F(CertsetOps, ImportWipesTheCurrentPasswordWhateverTheOutcome) {
  AxControl c;
  c.current = tk_test::hard_disk_set(kUser01, kPassword01);
  // No conversion is queued, so the dialog is cancelled, and the password already held by the
  // control must be wiped on this path too.
  EXPECT_EQ(AxCertImport(&c), -1);
  EXPECT_EQ(c.lastError, -1);
  EXPECT_STREQ(c.current.password, "");
  // The dialog was opened once and without a chosen row, the state in which it starts as an
  // import.
  EXPECT_EQ(script_.convertRows, (std::vector<bool>{false}));
}

TEST_F(CertsetOps, SigningTrialWithACertificateAndKeyFile) {
  const std::string folder = drive_->drive().file("trial");
  std::filesystem::create_directories(folder);
  // The second user's key is copied without its certificate, because it serves as the key that
  // does not belong to the first user's certificate.
  for (const char* id : {"user01-sign.der", "user01-sign.p8", "user03-sign.p8"}) {
    // The test data keeps certificates and keys in separate folders, and the ending of the name
    // decides which one to read from.
    const std::string kind = std::string(id).ends_with(".der") ? "certs/" : "keys/";
    tk_test::write_bytes(folder + "/" + id,
                         tk_test::read_bytes(tk_test::data_path("pki/" + kind + id)));
  }
  AxControl c;
  // The call returns 0 in all three trials, so the result has to be read from lastError. It is
  // zero for the matching pair, and nonzero for the foreign key and for the missing file.
  EXPECT_EQ(AxKeyCMP_Signed(&c, "C:\\trial\\user01-sign.der", "C:\\trial\\user01-sign.p8", "", 0), 0);
  EXPECT_EQ(c.lastError, 0);
  EXPECT_EQ(AxKeyCMP_Signed(&c, "C:\\trial\\user01-sign.der", "C:\\trial\\user03-sign.p8", "", 0), 0);
  EXPECT_NE(c.lastError, 0) << "another key does not verify with the certificate";
  EXPECT_EQ(AxKeyCMP_Signed(&c, "C:\\trial\\user01-sign.der", "C:\\trial\\none.p8", "", 0), 0);
  EXPECT_NE(c.lastError, 0);
}

}  // namespace

namespace {

TEST(CertsetTarget, LeafFolderOfAGovernmentSetByItsUnit) {
  // A government set goes to class2 when one of its units is people, whatever the case and the
  // spaces around it, and to class1 otherwise. The name cn=peoples contains the word but is no
  // unit, so it stays in class1. Outside the government scheme the leaf is the whole DN, even with
  // ou=people in it.
  struct Case {
    const char* dn;
    bool government;
    std::string leaf;
  } cases[] = {
      {"cn=gpki01,ou=people,ou=GPKI,o=Government of Korea,c=KR", true, "class2"},
      {"cn=gpki01, OU=People ,o=Government of Korea,c=KR", true, "class2"},
      {"cn=server,ou=GPKI,o=Government of Korea,c=KR", true, "class1"},
      {"cn=peoples,ou=GPKI,o=Government of Korea,c=KR", true, "class1"},
      {"cn=a,ou=people,o=yessign,c=KR", false, "cn=a,ou=people,o=yessign,c=KR"},
  };
  for (const Case& c : cases) EXPECT_EQ(AxSetLeafFolder(c.dn, c.government), c.leaf) << c.dn;
}

}  // namespace

namespace {

// The manager's buttons reach these operations: the password button runs
// the change dialog and the key opens under the new password afterwards.
TEST_F(CertsetOps, TheManagersPasswordButtonChangesTheSelectedSet) {
  AxCertManager m(ctx());
  ASSERT_TRUE(m.start());
  // The row is looked up by its subject, since the order of the manager's list is not part of this
  // test. Should it be missing, the -1 stops the test before the click.
  int row = -1;
  for (std::size_t i = 0; i < m.rows().size(); ++i)
    if (m.rows()[i].subject == "TestUser06()0061234567890106") row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  m.clickRow(row);
  // The answer must be queued before the button is pressed, because the dialog runs inside
  // pressButton.
  script_.changes.push_back({AX_END_OK, kPassword06, kNewPassword});
  m.pressButton(IDC_MGR_PASSWORD);
  EXPECT_EQ(m.status(), cp949("비밀번호 변경을 완료했습니다."));
  ASSERT_EQ(script_.changeRuns.size(), 1u);
  // The set is described anew without a password, so the keys are opened from the files on disk
  // and not from anything the manager holds.
  const T_MEDIA_INFO set = tk_test::hard_disk_set(kUser06, nullptr);
  EXPECT_FALSE(tk_test::open_key(set, 1, kNewPassword).empty());
  EXPECT_TRUE(tk_test::open_key(set, 1, kPassword06).empty());
}

}  // namespace
