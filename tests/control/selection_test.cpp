// One run of the certificate choice without its window: title and classes
// by purpose, the default medium, rows of a listed medium, header sorting
// and the OK decision, over a started control whose certificate lists come
// from the test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cert_entries.h"
#include "control/library_start.h"
#include "control/media/removable_drives.h"
#include "control/select/dialog_ids.h"
#include "control/select/selection.h"
#include "control_fixture.h"
#include "env/alloc.h"
#include "pki_drive.h"
#include "storage/config/config_common.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_vid.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::cp949;

// The entries that list_entries turns into a certificate list. SetUp refills it before each test,
// so a test may overwrite it without affecting the next one.
std::vector<tk_test::CertEntry> listed;
// Class and kind of the latest list_entries call. SetUp does not reset them, so they mean
// something only after the running test has listed a medium.
int listedClass = 0;
int listedKind = 0;

// The list a medium gives.
int list_entries(T_CONTEXT*, int storeClass, int itemKind, T_MEDIA_NODE* medium,
                 T_CERT_NODE** out) {
  listedClass = storeClass;
  listedKind = itemKind;
  *out = tk_test::make_cert_list(listed, medium);
  // Success is returned even for an empty list, so a test sees missing certificates through the
  // rows and not through an error code.
  return 0;
}

// Starts the control on a test drive and swaps the certificate list for list_entries. The members
// are constructed before SetUp runs, so the drive and the scripted message boxes are in place when
// AxMOVRAInit is called.
class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_DRIVE_MAP();
    ASSERT_EQ(AxMOVRAInit(), 0);
    // Only listCerts is set here. The remaining services keep what a default constructed
    // AxSelectionServices holds, which need not be what AxDefaultSelectionServices returns.
    AxSelectionServices s;
    s.listCerts = list_entries;
    AxSetSelectionServices(s);
    // Lee stands before kim, so rows that come back as kim, lee prove a sort. The third entry
    // differs in its policy, which ends in 7.1 instead of 1.2, and that keeps it out of the rows.
    listed = {
        {"lee", "cn=lee,o=yessign,c=KR", "C:\\NPKI\\lee", "1.2.410.200004.5.2.1.2",
         "2040-01-01 00:00:00"},
        {"kim", "cn=kim,o=yessign,c=KR", "C:\\NPKI\\kim", "1.2.410.200004.5.2.1.2",
         "2030-01-01 00:00:00"},
        {"server", "cn=server,o=yessign,c=KR", "C:\\NPKI\\server", "1.2.410.200004.5.2.1.7.1",
         "2030-01-01 00:00:00"},
    };
  }
  // The services outlive the fixture. Without this reset the later SelectionOnDisk test would list
  // these made-up entries instead of the folders on its drive.
  void TearDown() override { AxSetSelectionServices(AxDefaultSelectionServices()); }

  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
};

// Usage 2 asks for the KM certificate except under AX_PURPOSE_USE, where the first case still gets
// the signing one. Modes -1 and 0 leave the title plain, while 1 to 4 add the operation in
// brackets. The purpose without a password searches T_CLASS_ANY.
TEST_F(Selection, TitleAndClassesFollowThePurpose) {
  struct Case {
    int purpose, usage, mode;
    const char* title;
    int storeClass, itemKind;
    bool password;
  } cases[] = {
      {AX_PURPOSE_USE, 2, -1, "인증서 선택", T_CLASS_OWN, T_ITEM_SIGN_CERT, true},
      {AX_PURPOSE_USE2, 2, 0, "인증서 선택", T_CLASS_OWN, T_ITEM_KM_CERT, true},
      {AX_PURPOSE_OPEN, 1, 1, "인증서 선택 [인증서 갱신]", T_CLASS_OWN, T_ITEM_SIGN_CERT, true},
      {AX_PURPOSE_NO_PASSWORD, 1, 4, "인증서 선택 [인증서 키 갱신]", T_CLASS_ANY, T_ITEM_SIGN_CERT,
       false},
      {AX_PURPOSE_NO_PASSWORD, 2, 2, "인증서 선택 [인증서 효력정지]", T_CLASS_ANY, T_ITEM_KM_CERT,
       false},
      {AX_PURPOSE_USE2, 1, 3, "인증서 선택 [인증서 폐지]", T_CLASS_OWN, T_ITEM_SIGN_CERT, true},
  };
  for (const Case& c : cases) {
    AxCertSelectRun run;
    run.purpose = c.purpose;
    run.usage = c.usage;
    run.opMode = c.mode;
    // The constructor takes the run by reference and writes storeClass and itemKind back into it,
    // so both can be read before start or list is called. A fresh run for each case keeps earlier
    // results out.
    AxSelection s(AxToolkitContext(), run);
    EXPECT_EQ(s.title(), cp949(c.title));
    EXPECT_EQ(run.storeClass, c.storeClass) << c.title;
    EXPECT_EQ(run.itemKind, c.itemKind) << c.title;
    EXPECT_EQ(s.passwordShown(), c.password);
  }
}

TEST_F(Selection, ListsTheDefaultMediumSortedAndChoosesWithAPassword) {
  AxCertSelectRun run;
  AxSelection s(AxToolkitContext(), run);
  const AxMediumButton& first = s.start();
  EXPECT_EQ(first.buttonId, IDC_MEDIA_HARDDISK);
  // Listing reaches list_entries, which records the class and kind checked next. An untouched run
  // asks for one's own signing certificates.
  s.list(first, true);
  EXPECT_EQ(listedClass, T_CLASS_OWN);
  EXPECT_EQ(listedKind, T_ITEM_SIGN_CERT);
  // Three entries went in and two are left. The check is fatal because the lines below index both
  // rows.
  ASSERT_EQ(s.rows().size(), 2u) << "the server policy is not offered";
  EXPECT_EQ(s.rows()[0].subject, "kim");
  EXPECT_EQ(s.rows()[1].subject, "lee");

  // Headers: the first click orders ascending, the next descending.
  EXPECT_TRUE(s.sort(AX_COL_EXPIRY));
  EXPECT_EQ(s.rows()[0].subject, "kim");
  // The first click leaves kim (2030) before lee (2040), the order the list already had. It takes
  // this second click to show that sorting works, as it brings lee to row 0.
  EXPECT_TRUE(s.sort(AX_COL_EXPIRY));
  EXPECT_EQ(s.rows()[0].subject, "lee");
  // The path column refuses to sort and leaves the rows alone: the confirmation of row 0 further
  // down still yields lee.
  EXPECT_FALSE(s.sort(AX_COL_PATH));

  // A password is given, so the row alone can fail. No selection (-1) and an index past the two
  // rows (5) get the same answer.
  EXPECT_EQ(s.confirm(-1, "pw"), cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오."));
  EXPECT_EQ(s.confirm(5, "pw"), cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오."));
  EXPECT_EQ(s.confirm(0, ""), cp949("인증서의 비밀번호를 입력 하십시오."));
  // An empty string means success, and the run's record is filled at that point. The index counts
  // in the current sort order, so row 0 is lee after the descending sort.
  EXPECT_EQ(s.confirm(0, "Secret#1"), "");
  EXPECT_STREQ(run.record.userFolder, "cn=lee,o=yessign,c=KR");
  EXPECT_STREQ(run.record.rootPath, "C:\\NPKI\\lee");
  EXPECT_STREQ(run.record.password, "Secret#1");
  EXPECT_EQ(run.record.mediaKind, T_MEDIA_FILE);
}

TEST_F(Selection, TheConfiguredMediumStartsAndAnUnknownOneBecomesTheHardDisk) {
  const std::string ini = drive_.toolkit_file("AxMOVRA.ini");
  const std::string shipped = tk_test::read_bytes(ini);
  const std::string line = "SUBJECT_DEFAULT_MEDIA=HARDDISK";
  struct Case {
    const char* configured;
    int button;
    const char* kept;
  } cases[] = {
      {"usbtoken", IDC_MEDIA_USBTOKEN, "usbtoken"},
      {"CRYPTOKI", IDC_MEDIA_CRYPTOKI, "CRYPTOKI"},
      {"FLOPPY", IDC_MEDIA_HARDDISK, "HARDDISK"},
  };
  for (const Case& c : cases) {
    // Each case starts from the shipped text. After one replacement the HARDDISK line is gone, and
    // searching the changed text would give npos, on which replace throws.
    std::string text = shipped;
    text.replace(text.find(line), line.size(),
                 std::string("SUBJECT_DEFAULT_MEDIA=") + c.configured);
    tk_test::write_bytes(ini, text);
    AxCertSelectRun run;
    // The control was started in SetUp, before the file changed, so these checks also show that a
    // new selection picks up the rewritten setting without another AxMOVRAInit.
    AxSelection s(AxToolkitContext(), run);
    EXPECT_EQ(s.start().buttonId, c.button) << c.configured;
    // A known name keeps its spelling, even in lower case. The unknown FLOPPY is replaced in the
    // loaded configuration too, not just in the button that start returns.
    EXPECT_STREQ(T_GetConfigInfo(AxToolkitContext())->SUBJECT_DEFAULT_MEDIA, c.kept);
  }
  // The security token takes the PIN-sized entry and its own label.
  AxCertSelectRun run;
  AxSelection s(AxToolkitContext(), run);
  s.list(*AxFindMediumButton("CRYPTOKI"), false);
  EXPECT_EQ(s.passwordLabel(), IDC_TOKEN_PASSWORD_LABEL);
  EXPECT_EQ(s.passwordLimit(), AX_PIN_MAX);
}

TEST_F(Selection, NoPasswordForTheNoPasswordPurposeOrTheProviderMedium) {
  AxCertSelectRun run;
  run.purpose = AX_PURPOSE_NO_PASSWORD;
  AxSelection s(AxToolkitContext(), run);
  s.list(s.start(), true);
  ASSERT_FALSE(s.rows().empty());
  // With the default purpose an empty password for a valid row is turned down; here it is
  // accepted. The label and limit below still follow the medium, so they stay those of an ordinary
  // password.
  EXPECT_EQ(s.confirm(0, ""), "");
  EXPECT_EQ(s.passwordLabel(), IDC_PASSWORD_LABEL);
  EXPECT_EQ(s.passwordLimit(), AX_PASSWORD_MAX);
}

TEST_F(Selection, AMediumWithoutAccreditedCertificatesListsNothing) {
  // Replaces the fixture's three entries with the one whose policy is not offered, so the medium
  // has a certificate and the rows are still empty.
  listed = {{"server", "cn=server,o=yessign,c=KR", "C:\\NPKI\\server", "1.2.410.200004.5.2.1.7.1",
             "2030-01-01 00:00:00"}};
  AxCertSelectRun run;
  AxSelection s(AxToolkitContext(), run);
  s.list(s.start(), true);
  EXPECT_TRUE(s.rows().empty());
  // Row 0 does not exist in an empty list, so it counts as no selection despite the password.
  EXPECT_EQ(s.confirm(0, "pw"), cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오."));
}

}  // namespace

namespace {

TEST_F(Selection, ASmartCardThatRefusesThePinListsNothing) {
  AxCertSelectRun run;
  AxSelection s(AxToolkitContext(), run);
  s.start();
  s.list(*AxFindMediumButton("SMARTCARD"), false);
  // The fixture's list still holds two certificates that would be offered, so the empty rows come
  // from the refused PIN and not from an empty card.
  EXPECT_TRUE(s.rows().empty());
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, cp949("스마트카드 PIN 번호가 올바르지 않습니다."));
}

}  // namespace

namespace {

// The storage layer's lists: the test PKI's key folders on the hard disk.
TEST(SelectionOnDisk, ListsTheSetsWithTheirKeys) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  tk_test::ControlDrive drive;
  ui::ScriptedUi ui;
  const std::string kUser01 =
      "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
  const std::string kUser07 =
      "cn=TestUser07()0061234567890107,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
  tk_test::install_yessign_sets(drive, {kUser01, kUser07});
  namespace fs = std::filesystem;
  const fs::path users = fs::path(tk_test::data_path("pki")) / "NPKI" / "yessign" / "USER";
  const fs::path target = fs::path(drive.file("Program Files/NPKI/yessign/USER"));
  // A certificate without its key is no set of one's own.
  fs::create_directories(target / "cn=NoKey,o=yessign,c=KR");
  // This is a copy of user01's certificate, so if the folder without a key were accepted it would
  // appear as a third row. The count of two below rules that out.
  fs::copy(users / kUser01 / "signCert.der", target / "cn=NoKey,o=yessign,c=KR" / "signCert.der");
  ASSERT_EQ(AxMOVRAInit(), 0);

  AxCertSelectRun run;
  AxSelection s(AxToolkitContext(), run);
  s.list(s.start(), true);
  ASSERT_EQ(s.rows().size(), 2u);
  // The row shows just the cn value, while the record filled by confirm carries the full name of
  // the folder.
  EXPECT_EQ(s.rows()[0].subject, "TestUser01()0061234567890101");
  EXPECT_FALSE(s.rows()[0].expired);
  EXPECT_EQ(s.rows()[1].subject, "TestUser07()0061234567890107");
  // An expired certificate stays in the list and is marked, not dropped.
  EXPECT_TRUE(s.rows()[1].expired);
  ASSERT_EQ(s.confirm(0, "Npki#Test01"), "");
  EXPECT_EQ(std::string(run.record.userFolder), kUser01);
  EXPECT_EQ(run.record.mediaKind, T_MEDIA_FILE);
  // The record reaches the set's key with the typed password.
  CSSM_DATA key{};
  EXPECT_EQ(T_LoadPrivateKey(AxToolkitContext(), &run.record, T_ITEM_SIGN_KEY, T_CLASS_OWN, &key),
            0);
  // The loaded key bytes belong to the caller, who has to free them.
  T_Free(nullptr, key.Data);
  TI_ReleaseMediaVidRandom(AxToolkitContext(), &run.record);
}

}  // namespace

namespace {

// The choice opens a removable disk on the drive the user takes: the only
// candidate directly; without one nothing is listed.
AxDriveProbe removable_e(char letter) {
  // Letters other than E get a default probe. The second prober in the test below gives that
  // answer for all letters, and then no drive is found.
  AxDriveProbe p;
  if (letter == 'E') {
    p.type = plat::DriveType::removable;
    p.ready = true;
  }
  return p;
}

TEST(SelectionMedia, ARemovableDiskIsTheChosenDrive) {
  const tk_test::ContextPtr ctx = tk_test::open_context();
  // The default service is taken as a plain function and called on hand-made media, so neither a
  // dialog nor a started control is involved.
  const auto open = AxDefaultSelectionServices().openMedium;
  ASSERT_NE(open, nullptr);
  T_MEDIA_NODE removable{};
  removable.kind = T_MEDIA_FILE;
  removable.subKind = 1;
  AxSetDriveProber({removable_e, [] { return 'C'; }});
  EXPECT_EQ(open(ctx.get(), &removable), 0);
  // The chosen letter is handed back in the medium itself.
  EXPECT_EQ(removable.devicePort, 'E');
  AxSetDriveProber({[](char) { return AxDriveProbe{}; }, [] { return 'C'; }});
  // Clears the E left by the successful call, so the zero checked afterwards shows that a failed
  // choice writes no letter.
  removable.devicePort = 0;
  EXPECT_NE(open(ctx.get(), &removable), 0);
  EXPECT_EQ(removable.devicePort, 0);
  T_MEDIA_NODE disk{};
  disk.kind = T_MEDIA_FILE;
  disk.subKind = 14;
  // The prober that finds no drive is still installed, so success here means that subKind 14
  // passes without a drive being sought.
  EXPECT_EQ(open(ctx.get(), &disk), 0) << "a hard disk needs no drive choice";
  // The prober is shared beyond this test and would otherwise keep reporting no drives to later
  // ones.
  AxSetDriveProber(AxDefaultDriveProber());
}

}  // namespace
