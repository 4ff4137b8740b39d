// The medium access: removable-drive candidates and their choice, the
// driver-library search over the stand-in card and token libraries in the
// toolkit folder, the PIN prompts, the PKCS#11 driver choice and log-in
// against SoftHSM2, and the steps of the storage-medium choice.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "control/library_start.h"
#include "control/media/media_choice.h"
#include "control/media/media_ids.h"
#include "control/media/medium_access.h"
#include "control/media/removable_drives.h"
#include "control_fixture.h"
#include "media_scripts.h"
#include "plat/path.h"
#include "plat/system.h"
#include "storage/card/sc_library.h"
#include "storage/config/cm_context.h"
#include "storage/config/toolkit_start.h"
#include "storage/media/media_setup.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_library.h"

#ifndef _WIN32
#include "control/select/certset.h"
#include "scripted_dialogs.h"
#include "softhsm_token.h"
#endif

namespace {

using tk_test::cp949;

// Drives as a table: letter -> probe.
std::map<char, AxDriveProbe> drives;
// The candidate search leaves this letter out as the system's own drive. TearDown clears the drive
// table but not this variable, so a test that changes it has to set it back to 'C' itself.
char firstDrive = 'C';

// A letter missing from the table gets a default probe, which the tests count on not being a
// candidate; a table therefore lists only the drives that matter to it.
AxDriveProbe table_probe(char letter) {
  const auto it = drives.find(letter);
  return it != drives.end() ? it->second : AxDriveProbe{};
}
char table_first() { return firstDrive; }

// Puts the table in place of the real drive probing. The prober is shared by the whole process, so
// TearDown has to restore the default one for the tests that follow.
class RemovableDrives : public ::testing::Test {
 protected:
  void SetUp() override { AxSetDriveProber({table_probe, table_first}); }
  void TearDown() override {
    AxSetDriveProber(AxDefaultDriveProber());
    drives.clear();
  }
  tk_test::ScriptedMediaDialogs dialogs_;
};

TEST_F(RemovableDrives, CandidatesFollowKindReadinessAndTheStorageQuery) {
  using plat::DriveType;
  drives = {
      {'A', {DriveType::removable, false, false}},  // no disk in it
      {'C', {DriveType::fixed, true, true}},        // the system's first drive
      {'D', {DriveType::cdrom, true, true}},
      {'E', {DriveType::removable, true, false}},
      {'F', {DriveType::fixed, true, true}},  // a second disk that answers the query
      {'G', {DriveType::fixed, true, false}},
      {'H', {DriveType::remote, true, false}},
      {'I', {DriveType::ramdisk, true, true}},
  };
  EXPECT_EQ(AxRemovableCandidates({table_probe, table_first}), "EFH");
  // With F as the first drive the two fixed disks change places: F is left out, and C, which also
  // answers the query, comes in, giving "CEH".
  firstDrive = 'F';
  EXPECT_EQ(AxRemovableCandidates({table_probe, table_first}), "CEH");
  firstDrive = 'C';

  // There is room for 26 letters and the terminating null. Mode 0 only lists the candidates: it
  // fills the letters and the count, and opens no dialog even though there are three.
  char letters[27] = {};
  int count = 0;
  EXPECT_EQ(AxSelectRemovableDrive(0, letters, &count, nullptr), 0);
  EXPECT_STREQ(letters, "EFH");
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(dialogs_.driveLists.empty());
}

TEST_F(RemovableDrives, OneDriveIsTakenDirectlyAndSeveralAreChosenInTheDialog) {
  using plat::DriveType;
  drives = {{'E', {DriveType::removable, true, false}}};
  int chosen = 0;
  EXPECT_EQ(AxSelectRemovableDrive(1, nullptr, nullptr, &chosen), 0);
  EXPECT_EQ(chosen, 'E');
  EXPECT_TRUE(dialogs_.driveLists.empty());

  drives['H'] = {DriveType::remote, true, false};
  // The index counts within the candidate string, so 1 in "EH" is H.
  dialogs_.driveIndex = 1;
  EXPECT_EQ(AxSelectRemovableDrive(1, nullptr, nullptr, &chosen), 0);
  EXPECT_EQ(chosen, 'H');
  ASSERT_EQ(dialogs_.driveLists.size(), 1u);
  EXPECT_EQ(dialogs_.driveLists[0], "EH");

  dialogs_.driveEnd = AX_END_CANCEL;
  // Reset to 0 so that the old 'H' cannot hide a write: a cancelled dialog returns -2 and leaves
  // the output alone.
  chosen = 0;
  EXPECT_EQ(AxSelectRemovableDrive(1, nullptr, nullptr, &chosen), -2);
  EXPECT_EQ(chosen, 0);

  drives.clear();
  // Starts at a value that cannot be right, so the 0 below proves that the count is written even
  // when the call fails with -1 for want of a drive.
  int count = 7;
  EXPECT_EQ(AxSelectRemovableDrive(1, nullptr, &count, &chosen), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(AxDriveLine('E'), " E : ");
}

// A started control whose toolkit folder holds the stand-in libraries
// under the names the configuration lists.
class MediumAccess : public ::testing::Test {
 protected:
  void SetUp() override { TK_SKIP_WITHOUT_DRIVE_MAP(); }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp or a failed start, when there is no context, hence
    // the check. The token is closed before the libraries are unloaded, and the toolkit, which
    // owns the context, is stopped last.
    if (AxToolkitContext() != nullptr) T_ClosePkcs11Token(AxToolkitContext());
    TI_UnloadSmartCardLibrary();
    TI_UnloadTokenLibrary();
    AxMOVRATerm();
  }

  // The library lists of the configuration, then the start.
  void start(const std::string& usbList, const std::string& scList) {
    const std::string ini = drive_.toolkit_file("AxMOVRA.ini");
    std::string text = tk_test::read_bytes(ini);
    // Each searched line is 20 characters long: 5 for "DLL1=", 13 for the file name and 2 for the
    // line end. The configuration must contain both lines exactly, because replace throws when
    // find has found nothing. A list passed in has to bring its own line ends.
    text.replace(text.find("DLL1=TravoSKey.dll\r\n"), 20, usbList);
    text.replace(text.find("DLL1=SmartCard.dll\r\n"), 20, scList);
    tk_test::write_bytes(ini, text);
    ASSERT_EQ(AxMOVRAInit(), 0);
    ctx_ = AxToolkitContext();
  }
  void install(const char* standIn, const std::string& asName) {
    std::filesystem::copy_file(standIn, drive_.toolkit_file(asName),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Everything but the two kinds is zero, so a node starts with an empty PIN and port 0, and
  // whatever a test finds there later was put there by the opening.
  T_MEDIA_NODE node(int kind) {
    T_MEDIA_NODE n{};
    n.kind = kind;
    n.subKind = kind;
    return n;
  }
  // Returns a marker text for a missing box, so that a comparison fails with a readable message
  // instead of reading past the end of the list.
  std::string box(std::size_t i) const {
    return i < ui_.boxes.size() ? ui_.boxes[i].text : "<no box>";
  }

  // Declared first, so the drive is built before the other members and destroyed after them.
  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
  tk_test::ScriptedPrompts prompts_;
  tk_test::ScriptedMediaDialogs dialogs_;
  T_CONTEXT* ctx_ = nullptr;
};

TEST_F(MediumAccess, TheUsbTokenLibrariesAreTriedInOrderFromTheToolkitFolder) {
  install(KEY_STANDIN_FILE, "TravoSKey.dll");
  // Missing.dll is not in the toolkit folder, so the load succeeds only if the search goes on to
  // the second entry.
  start("DLL1=Missing.dll\r\nDLL2=TravoSKey.dll\r\n", "DLL1=SmartCard.dll\r\n");
  EXPECT_EQ(AxLoadTokenDriver(ctx_, AX_DRIVERS_USBTOKEN), 0);

  T_MEDIA_NODE usb = node(T_MEDIA_USBTOKEN);
  std::strcpy(usb.devicePin, "old");
  // An empty PIN confirmed with OK is not accepted: the same call prompts again and takes "4321",
  // which is why one opening records two prompts. The "old" PIN set above must be overwritten.
  prompts_.answers = {{AX_END_OK, ""}, {AX_END_OK, "4321"}};
  EXPECT_EQ(AxOpenMedia(ctx_, &usb, 1), 0);
  EXPECT_STREQ(usb.devicePin, "4321");
  EXPECT_EQ(prompts_.modes, (std::vector<int>{AX_PW_USBKEY_PIN, AX_PW_USBKEY_PIN}));

  // Cancelling the prompt leaves no PIN behind.
  EXPECT_EQ(AxOpenMedia(ctx_, &usb, 1), -1);
  EXPECT_STREQ(usb.devicePin, "");
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(MediumAccess, ALibraryNamedWithAPathIsNeverLoaded) {
  // The stand-in sits one folder up, where "..\" would reach it.
  std::filesystem::copy_file(KEY_STANDIN_FILE, drive_.file("Program Files/Travo/TravoSKey.dll"));
  // Both entries, one relative and one absolute, lead to the copy made above. The file exists, so
  // the failure comes from the path in the name and not from a missing library.
  start("DLL1=..\\TravoSKey.dll\r\nDLL2=C:\\Program Files\\Travo\\TravoSKey.dll\r\n",
        "DLL1=SmartCard.dll\r\n");
  T_MEDIA_NODE usb = node(T_MEDIA_USBTOKEN);
  EXPECT_EQ(AxOpenMedia(ctx_, &usb, 0), -2);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(box(0), cp949("USB 키가 올바로 인식되지 않았습니다.\nUSB 포트와 Key를 다시 한 번 "
                          "점검하십시오."));
  EXPECT_EQ(ui_.boxes[0].caption, cp949("인증서 관리"));
  // The mask 0xf0 keeps the icon bits of the box flags and drops the button bits.
  EXPECT_EQ(ui_.boxes[0].flags & 0xf0u, ui::kIconInformation);
}

TEST_F(MediumAccess, ASmartCardIsFoundThroughItsLibraryWhenTheReaderDoesNotAnswer) {
  install(SC_STANDIN_FILE, "SmartCard.dll");
  start("DLL1=TravoSKey.dll\r\n", "DLL1=SmartCard.dll\r\n");
  // No PC/SC service answers here: the direct checks fail and direct mode
  // is switched off for the library search.
  T_MEDIA_NODE card = node(T_MEDIA_SMARTCARD);
  // A port other than the node's default 0, so that the check on the prompt's port shows it was
  // passed on from the node.
  card.devicePort = 3;
  prompts_.answers = {{AX_END_OK, "1234"}};
  EXPECT_EQ(AxOpenMedia(ctx_, &card, 1), 0);
  // The start sets direct mode on; the failed direct check has switched it off in the context. It
  // stays off there, so the opening of the CryptoAPI card below goes to the library as well.
  EXPECT_EQ(TI_CertMgrOf(ctx_)->directPcsc, 0);
  EXPECT_STREQ(card.devicePin, "1234");
  EXPECT_EQ(prompts_.modes, std::vector<int>{AX_PW_SMARTCARD_PIN});
  EXPECT_EQ(prompts_.ports, std::vector<int>{3});

  // The CryptoAPI card takes the library's port and asks no PIN.
  T_MEDIA_NODE csp = node(T_MEDIA_CSP);
  EXPECT_EQ(AxOpenMedia(ctx_, &csp, 1), 0);
  // The node began with port 0, so this 3 was filled in by the opening.
  EXPECT_EQ(csp.devicePort, 3);
  EXPECT_EQ(prompts_.modes.size(), 1u);

  // In direct mode without an answering reader it is not recognised.
  T_SetFolderInfo(ctx_, nullptr, 1);
  EXPECT_EQ(AxOpenMedia(ctx_, &csp, 0), -2);
  // Searching at position 0 only compares the start of the text; what follows the blank line is
  // left open.
  EXPECT_EQ(box(0).rfind(cp949("스마트카드가 올바로 인식되지 않았습니다.\n\n"), 0), 0u);
}

TEST_F(MediumAccess, ASmartCardWithoutAnyLibraryIsNotRecognised) {
  start("DLL1=TravoSKey.dll\r\n", "DLL1=SmartCard.dll\r\n");
  T_MEDIA_NODE card = node(T_MEDIA_SMARTCARD);
  EXPECT_EQ(AxOpenMedia(ctx_, &card, 1), -2);
  EXPECT_TRUE(prompts_.modes.empty());
  EXPECT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(AxLoadTokenDriver(ctx_, AX_DRIVERS_SMARTCARD), -1);
}

TEST_F(MediumAccess, DiskMediaNeedNothing) {
  start("DLL1=TravoSKey.dll\r\n", "DLL1=SmartCard.dll\r\n");
  for (int kind : {T_MEDIA_FILE, T_MEDIA_REGISTRY}) {
    T_MEDIA_NODE n = node(kind);
    // A PIN is asked for with the 1, but for these kinds the request has no effect.
    EXPECT_EQ(AxOpenMedia(ctx_, &n, 1), 0) << kind;
  }
  EXPECT_TRUE(prompts_.modes.empty());
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(MediumAccess, ASecurityTokenWithoutDriversIsNotRecognised) {
  start("DLL1=TravoSKey.dll\r\n", "DLL1=SmartCard.dll\r\n");
  T_MEDIA_NODE token = node(T_MEDIA_PKCS11);
  // The dialog ends with OK although its list is empty. That brings the dialog's own warning that
  // nothing is selected, and the opening then fails as not recognised.
  dialogs_.driverEnd = AX_END_OK;
  EXPECT_EQ(AxOpenMedia(ctx_, &token, 1), -2);
  ASSERT_EQ(dialogs_.driverLists.size(), 1u);
  EXPECT_TRUE(dialogs_.driverLists[0].empty());
  EXPECT_EQ(dialogs_.driverWarnings,
            std::vector<std::string>{cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오.")});
  EXPECT_EQ(box(0), cp949("표준보안매체가 올바로 인식되지 않았습니다.\n표준보안매체를 다시 한 번 "
                          "점검하십시오."));
  EXPECT_EQ(AxShowTokenDriverDlg(nullptr, nullptr), -1);
}

#ifndef _WIN32
// The driver list of "npki_pkcs11.cnf" names SoftHSM2's module, linked into
// the toolkit folder.
class TokenLogin : public MediumAccess {
 protected:
  // Replaces the base SetUp without calling it. When SoftHSM2 is absent the toolkit is not
  // started, and the inherited TearDown copes with the missing context.
  void SetUp() override {
    if (!softhsm::softhsm_token()) GTEST_SKIP() << "SoftHSM2 is not installed here";
    // The link is in upper case while the driver list below says softhsm2.so, so opening the token
    // depends on the two spellings being matched.
    std::filesystem::create_symlink(softhsm::kModule, drive_.toolkit_file("SOFTHSM2.SO"));
    const auto cnf = plat::host_path(plat::system_dir() + "\\npki_pkcs11.cnf");
    ASSERT_TRUE(cnf.has_value());
    std::filesystem::create_directories(std::filesystem::path(*cnf).parent_path());
    // D names a driver whose own section gives its shown name in N and its module file in M. Here
    // "softhsm" leads to [SOFTHSM] and from there to softhsm2.so in the toolkit folder.
    tk_test::write_bytes(*cnf, "[PKCS#11.DRIVER]\nD=softhsm\n[SOFTHSM]\nN=SoftHSM\nM=softhsm2.so\n");
    start("DLL1=TravoSKey.dll\r\n", "DLL1=SmartCard.dll\r\n");
    dialogs_.driverEnd = AX_END_OK;
  }
};

TEST_F(TokenLogin, TheChosenDriverOpensTheTokenAndTheTypedPinLogsIn) {
  T_MEDIA_NODE token = node(T_MEDIA_PKCS11);
  token.devicePort = 2;
  // One answer for each of the two openings. A wrong PIN ends its call with -1 and a message and
  // is not asked for again, unlike the empty PIN of the USB token, which is prompted for twice in
  // one call.
  prompts_.answers = {{AX_END_OK, "9999"}, {AX_END_OK, softhsm::kPin}};
  EXPECT_EQ(AxOpenMedia(ctx_, &token, 1), -1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(box(0), cp949("핀번호가 맞지 않습니다, 3번이상 오류시 보안토큰이 잠기게 됩니다"));
  ASSERT_EQ(dialogs_.driverLists.size(), 1u);
  EXPECT_EQ(dialogs_.driverLists[0].size(), 1u);

  EXPECT_EQ(AxOpenMedia(ctx_, &token, 1), 0);
  EXPECT_STREQ(token.devicePin, softhsm::kPin);
  EXPECT_EQ(prompts_.modes, (std::vector<int>{AX_PW_TOKEN, AX_PW_TOKEN}));
  EXPECT_EQ(prompts_.ports, (std::vector<int>{2, 2}));
  // Still the one box of the wrong PIN: the successful log-in adds none.
  EXPECT_EQ(ui_.boxes.size(), 1u);
  // Without a PIN request the token's information is read.
  EXPECT_EQ(AxOpenMedia(ctx_, &token, 0), 0);
  // Only the first seven characters, the length of "SoftHSM", are compared, so the model text may
  // go on after them.
  EXPECT_EQ(std::string(T_GetPkcs11TokenModel(), 7), "SoftHSM");
}

// The certificate choice logs in to the token with the PIN typed there; a
// wrong PIN ends the choice with the library's message.
TEST_F(TokenLogin, TheChoiceLogsInWithThePinTypedThere) {
  T_MEDIA_NODE token = node(T_MEDIA_PKCS11);
  // The driver has to be chosen before the certificate choice can log in; the 0 keeps this opening
  // from prompting for a PIN, so the log-in is left to the choice.
  ASSERT_EQ(AxOpenMedia(ctx_, &token, 0), 0) << "the driver is chosen, no PIN asked";
  tk_test::ScriptedDialogs choice;
  T_MEDIA_INFO set{};
  set.mediaKind = T_MEDIA_PKCS11;
  std::strcpy(set.pin, "9999");
  // Two outcomes are queued, the wrong PIN first, and each AxSelectCertset call below uses up one.
  choice.choices.push_back({AX_END_OK, set});
  std::strcpy(set.pin, softhsm::kPin);
  choice.choices.push_back({AX_END_OK, set});
  AxControl c;
  T_MEDIA_INFO out{};
  EXPECT_EQ(AxSelectCertset(&c, AX_PURPOSE_USE2, 1, &out), -1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, cp949("인증서 관리"));
  EXPECT_EQ(ctx_->lastError, 130007);
  EXPECT_NE(AxSelectCertset(&c, AX_PURPOSE_USE2, 1, &out), -1)
      << "logged in: the certificate is read next (the token holds none)";
  // The count is unchanged, so the second choice got past the log-in without a message.
  EXPECT_EQ(ui_.boxes.size(), 1u);
}

TEST_F(TokenLogin, CancellingTheDriverChoiceEndsWithTheTokenMessage) {
  dialogs_.driverEnd = AX_END_CANCEL;
  T_MEDIA_NODE token = node(T_MEDIA_PKCS11);
  // Cancelling the driver choice gives -2, the code for a medium that is not recognised, whereas
  // cancelling a PIN prompt gives -1. The opening ends before any PIN is asked for.
  EXPECT_EQ(AxOpenMedia(ctx_, &token, 1), -2);
  EXPECT_EQ(box(0), cp949("표준보안매체가 올바로 인식되지 않았습니다.\n표준보안매체를 다시 한 번 "
                          "점검하십시오."));
  EXPECT_TRUE(prompts_.modes.empty());
}

#endif

// The steps of the storage-medium choice over the configured media list.
class MediaChoice : public MediumAccess {
 protected:
  void SetUp() override {
    MediumAccess::SetUp();
    // A skip inside the base SetUp only returns from that function, so this one has to check for
    // it before it starts the toolkit.
    if (IsSkipped()) return;
    start("DLL1=TravoSKey.dll\r\n", "DLL1=SmartCard.dll\r\n");
    AxSetDriveProber({table_probe, table_first});
    choice_.ctx = ctx_;
  }
  void TearDown() override {
    AxSetDriveProber(AxDefaultDriveProber());
    drives.clear();
    MediumAccess::TearDown();
  }
  AxMediaChoice choice_;
};

TEST_F(MediaChoice, TheSourcesMediumCannotBeTheTarget) {
  choice_.sourceKind = T_MEDIA_USBTOKEN;
  // With a USB token as the source, only that medium's button and label are disabled. The hard
  // disk stays available and is preselected, and the preselection also sets chosen, so the choice
  // is usable before anything is clicked.
  choice_.sourceOffSystemDrive = true;
  choice_.promptMode = 1;
  AxInitMediaChoice(&choice_);
  EXPECT_EQ(choice_.prompt, cp949("인증서를 백업/복구할 대상 저장매체를 선택하십시오."));
  EXPECT_EQ(choice_.disabled, (std::set<int>{IDC_CHOICE_USBTOKEN, IDC_LABEL_USBTOKEN}));
  EXPECT_EQ(choice_.preselected, IDC_CHOICE_HARDDISK);
  ASSERT_NE(choice_.chosen, nullptr);
  EXPECT_EQ(choice_.chosen->subKind, AX_SUBKIND_HARDDISK);

  AxMediaChoice onSystem;
  onSystem.ctx = ctx_;
  // sourceOffSystemDrive keeps its default here, so the file source counts as lying on the system
  // drive. The hard disk is then the source itself: it is disabled, and the preselection moves on
  // to the removable disk. The default promptMode also gives the other prompt text.
  onSystem.sourceKind = T_MEDIA_FILE;
  AxInitMediaChoice(&onSystem);
  EXPECT_EQ(onSystem.prompt, cp949("인증서를 저장할 매체를 선택해주세요."));
  EXPECT_EQ(onSystem.disabled, (std::set<int>{IDC_CHOICE_HARDDISK, IDC_LABEL_HARDDISK}));
  EXPECT_EQ(onSystem.preselected, IDC_CHOICE_REMOVABLE);
}

TEST_F(MediaChoice, ARemovableTargetNeedsADriveAndMovesToIt) {
  AxInitMediaChoice(&choice_);
  // The drive table is still empty, so there is no candidate and the check fails with a box.
  EXPECT_EQ(AxCheckMediaReady(&choice_, AX_SUBKIND_REMOVABLE), -1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(box(0), cp949("이동식디스크(FDD/USB)가 준비되어 있지 않습니다."));

  // Two drives are ready, yet the check takes the first, F, without opening the drive dialog; the
  // chosen node's path is moved to that drive.
  drives = {{'F', {plat::DriveType::removable, true, false}},
            {'G', {plat::DriveType::removable, true, false}}};
  ASSERT_EQ(AxCheckMediaReady(&choice_, AX_SUBKIND_REMOVABLE), 0);
  ASSERT_NE(choice_.chosen, nullptr);
  EXPECT_EQ(choice_.chosenSubKind, AX_SUBKIND_REMOVABLE);
  const std::string path = choice_.chosen->path;
  EXPECT_EQ(path.rfind("F:", 0), 0u) << path;
  // Already on that drive: unchanged.
  ASSERT_EQ(AxCheckMediaReady(&choice_, AX_SUBKIND_REMOVABLE), 0);
  EXPECT_EQ(std::string(choice_.chosen->path), path);
  EXPECT_TRUE(dialogs_.driveLists.empty());

  EXPECT_EQ(AxCheckMediaReady(&choice_, AX_SUBKIND_HARDDISK), 0);
  EXPECT_EQ(choice_.chosen->subKind, AX_SUBKIND_HARDDISK);
  // The token is opened later, by the operation.
  EXPECT_EQ(AxCheckMediaReady(&choice_, AX_SUBKIND_TOKEN), 0);
  EXPECT_TRUE(dialogs_.driverLists.empty());
  // 99 is no known sub-kind and is refused with -1.
  EXPECT_EQ(AxCheckMediaReady(&choice_, 99), -1);
  // A USB token that is not there: the opening's code.
  EXPECT_EQ(AxCheckMediaReady(&choice_, AX_SUBKIND_USBTOKEN), -2);
}

}  // namespace
