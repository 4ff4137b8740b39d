/*
 * Runs whole installations and removals against a platform kept in memory and checks what they
 * leave behind. A Machine holds the source files, the hash list made from them and the scripted
 * message boxes; its run method hands all but the boxes to run_setup. Several tests install first
 * and then remove on the same Machine, so the removal meets the state the installation left.
 * Others change a file after the hash list was made, which is how a mismatch comes about. The root
 * certificate step is also tested alone, through install_root_cert and run_plan.
 */
#include "setup/runner.h"

#include <gtest/gtest.h>

#include "setup/texts.h"
#include "setup_fixture.h"
#include "ui/scripted_ui.h"

namespace setup {
namespace {

using testing::FakePlatform;
using testing::FakeRootLibrary;
using testing::kSampleIni;
using testing::sample_folders;
using testing::sample_run;

constexpr char kApp[] = "C:\\Program Files\\Travo\\MOVRA\\";
const std::vector<std::string> kSources = {"Setup.exe",    "Setup.ini", "AxSelvaneUniv.dll",
                                           "winscard.dll", "Root.dll",  "Root.ini",
                                           "extra.txt"};
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\MOVRA";

// Keeps its state between runs. The platform points at the root member of the same object, so a
// Machine has to stay where it was constructed.
struct Machine {
  FakePlatform platform;
  FakeRootLibrary root;
  IniFile ini;
  HashList hashes;
  ui::ScriptedUi ui;

  explicit Machine(const std::string& text = kSampleIni) {
    ini.set_text(text);
    for (const auto& name : kSources) platform.files["D:\\media\\" + name] = "contents of " + name;
    // The hashes are taken from the contents as they are now. Files that a test changes later no
    // longer match the list.
    hashes = testing::hashes_of(platform, kSources, "D:\\media\\");
    platform.root = &root;
  }
  SetupOutcome run(bool removal) {
    return run_setup(removal, ini, sample_folders(), sample_run(), hashes, platform);
  }
};

TEST(RunnerTest, InstallCarriesOutEveryStep) {
  Machine m;
  // The outcome says that the run went through, not that every step succeeded; failures are told
  // in the text of the closing box.
  ASSERT_EQ(m.run(false), SetupOutcome::installed);
  EXPECT_EQ(m.platform.title, "Title");
  for (const char* name : {"Setup.exe", "AxSelvaneUniv.dll", "Root.dll"}) {
    EXPECT_EQ(m.platform.files[std::string(kApp) + name], std::string("contents of ") + name);
  }
  EXPECT_EQ(m.platform.files.count("C:\\Windows\\System32\\winscard.dll"), 0u);
  EXPECT_EQ(m.platform.files["C:\\Windows\\System32\\extra.txt"], "contents of extra.txt");
  EXPECT_TRUE(m.platform.keys.count(kUninstallKey));
  EXPECT_TRUE(m.platform.registered.count(std::string(kApp) + "AxSelvaneUniv.dll"));
  EXPECT_EQ(m.platform.links.size(), 2u);
  // The fake's defaults lead through the longest path: the first source gives 1, the second 0, the
  // box is accepted and the certificate saved.
  EXPECT_EQ(m.root.calls, (std::vector<std::string>{"init " + std::string(kApp) + "Root.ini",
                                                    "get 1", "get 2", "box", "save", "term"}));
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0].text, kInstallDoneText);
  EXPECT_EQ(m.ui.boxes[0].caption, kCaptionSetup);
  EXPECT_EQ(m.platform.log.back(), "close");
}

TEST(RunnerTest, AFileTheHashListDoesNotVouchForIsNeitherCopiedNorRegistered) {
  Machine m;
  m.platform.files["D:\\media\\AxSelvaneUniv.dll"] = "swapped";
  // A copy already stands at the target, so registering by path alone would find a file. The test
  // shows that this is not enough.
  m.platform.files[std::string(kApp) + "AxSelvaneUniv.dll"] = "an old copy";
  ASSERT_EQ(m.run(false), SetupOutcome::installed);
  EXPECT_EQ(m.platform.files[std::string(kApp) + "AxSelvaneUniv.dll"], "an old copy");
  EXPECT_TRUE(m.platform.registered.empty());
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  const std::string& text = m.ui.boxes[0].text;
  // Searching backwards from position 0 can match at the start alone, so this asks whether the
  // text begins with the failure message.
  EXPECT_EQ(text.rfind(kInstallFailedText, 0), 0u) << text;
  EXPECT_NE(text.find(std::string(kStepCopyFiles) + " (AxSelvaneUniv.dll"), std::string::npos);
  EXPECT_NE(text.find(std::string(kStepRegister) + " (AxSelvaneUniv.dll"), std::string::npos);
  // The other steps went on.
  EXPECT_EQ(m.platform.links.size(), 2u);
}

TEST(RunnerTest, RegistrationStopsAtTheFirstFailure) {
  Machine m(std::string(kSampleIni) + "[ADD_ACTIVEX]\nRoot.dll=1\n");
  m.platform.register_failures[std::string(kApp) + "AxSelvaneUniv.dll"] = 5;
  m.run(false);
  int attempts = 0;
  // The match is tied to the start of the line, so "unregister " lines are not counted. The fake
  // logs an attempt before it looks up the failure code, so a failed one counts too.
  for (const auto& line : m.platform.log) attempts += line.rfind("register ", 0) == 0;
  EXPECT_EQ(attempts, 1);
  EXPECT_NE(m.ui.boxes[0].text.find(kStepRegister), std::string::npos);
}

// The result is 0 when nothing is left to do, which covers a certificate already present and
// another PKI type, and -1 otherwise. Once init has been called, term follows on each path, even
// when init failed. A library with a function missing gets no call at all.
TEST(RunnerTest, RootCertificateStep) {
  struct Case {
    const char* name;
    void (*setup)(FakeRootLibrary&);
    std::vector<std::string> calls;
    int result;
  } cases[] = {
      {"already present",
       [](FakeRootLibrary& r) { r.source1 = 0; },
       {"init x", "get 1", "term"},
       0},
      {"accepted and saved",
       [](FakeRootLibrary&) {},
       {"init x", "get 1", "get 2", "box", "save", "term"},
       0},
      {"not obtained",
       [](FakeRootLibrary& r) { r.source2 = 3; },
       {"init x", "get 1", "get 2", "term"},
       -1},
      {"refused by the user",
       [](FakeRootLibrary& r) { r.box = 1; },
       {"init x", "get 1", "get 2", "box", "term"},
       -1},
      {"start failed", [](FakeRootLibrary& r) { r.init_result = 7; }, {"init x", "term"}, -1},
      {"not the accredited PKI",
       [](FakeRootLibrary& r) { r.pki_type = "GPKI"; },
       {"init x", "term"},
       0},
      {"a function missing", [](FakeRootLibrary& r) { r.complete = false; }, {}, -1},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    FakeRootLibrary root;
    c.setup(root);
    // The view passes the calls on to root, where they can be read after the step is done.
    testing::RootLibraryView view(root);
    EXPECT_EQ(install_root_cert(view, "x", platform), c.result) << c.name;
    EXPECT_EQ(root.calls, c.calls) << c.name;
  }
}

TEST(RunnerTest, ALibraryThatDoesNotLoadFailsOnlyItsStep) {
  Machine m;
  // The bytes still match the hash list; it is the loading itself that gives no library.
  m.platform.root_loads = false;
  m.run(false);
  EXPECT_TRUE(m.root.calls.empty());
  EXPECT_NE(m.ui.boxes[0].text.find(kStepRootCert), std::string::npos);
  EXPECT_TRUE(m.platform.keys.count(kUninstallKey));
}

TEST(RunnerTest, RemovalUndoesTheInstallationAndLeavesTheRest) {
  Machine m;
  m.run(false);
  // Someone else's link in the company folder.
  m.platform.links["C:\\Start\\Programs\\Travo\\Other.lnk"] = {};
  // A neighbouring key under the same parent, which shows that the removal takes its own key and
  // not the parent.
  m.platform.keys["SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\Other"] = {};
  // Drops the installation's closing box, so that the counts below cover the removal alone.
  m.ui.boxes.clear();
  ASSERT_EQ(m.run(true), SetupOutcome::removed);
  EXPECT_TRUE(m.platform.registered.empty());
  EXPECT_FALSE(m.platform.keys.count(kUninstallKey));
  EXPECT_EQ(m.platform.keys.size(), 1u);
  EXPECT_EQ(m.platform.links.size(), 1u);  // only the two links made are gone
  EXPECT_EQ(m.platform.files.count(std::string(kApp) + "AxSelvaneUniv.dll"), 0u);
  EXPECT_EQ(m.platform.files.count(std::string(kApp) + "Setup.exe"),
            1u);  // deletes itself afterwards
  // This one came from [EXTFILE_LIST], whose files the removal leaves in place.
  EXPECT_EQ(m.platform.files.count("C:\\Windows\\System32\\extra.txt"), 1u);
  // The question comes first, then the closing message. No answer was scripted, and the removal
  // goes ahead.
  ASSERT_EQ(m.ui.boxes.size(), 2u);
  EXPECT_EQ(m.ui.boxes[0].caption, kCaptionNotice);
  EXPECT_EQ(m.ui.boxes[0].flags & 0xF, 1u);  // OK and Cancel
  EXPECT_EQ(m.ui.boxes[1].text, kRemovalDoneText);
  EXPECT_EQ(m.ui.boxes[1].caption, kRemovedText);
}

TEST(RunnerTest, CancellingTheQuestionChangesNothing) {
  Machine m;
  m.run(false);
  // A copy of the whole map, so that a file added, lost or altered by the cancelled run would be
  // noticed.
  auto files = m.platform.files;
  m.ui.answers = {ui::kIdCancel};
  EXPECT_EQ(m.run(true), SetupOutcome::cancelled);
  EXPECT_EQ(m.platform.files, files);
  EXPECT_TRUE(m.platform.keys.count(kUninstallKey));
  EXPECT_EQ(m.platform.registered.size(), 1u);
}

TEST(RunnerTest, AFileThatCannotBeDeletedIsShownAndNamedAtTheEnd) {
  Machine m;
  m.run(false);
  m.platform.undeletable.insert(std::string(kApp) + "Root.dll");
  m.ui.boxes.clear();
  m.run(true);
  // The question, then a box with the path of the file that stayed, then the closing report.
  ASSERT_EQ(m.ui.boxes.size(), 3u);
  EXPECT_EQ(m.ui.boxes[1].text, std::string(kApp) + "Root.dll");
  EXPECT_EQ(m.ui.boxes[2].caption, kCaptionRemovalFailed);
  EXPECT_NE(m.ui.boxes[2].text.find(std::string(kStepDeleteFiles) + " (" + kApp + "Root.dll)"),
            std::string::npos);
  EXPECT_EQ(m.platform.files.count(std::string(kApp) + "Setup.ini"), 0u);  // the others went
}

// The removal deletes what the installer put there and nothing else: a
// file whose contents the hash list does not give stays, and is named.
TEST(RunnerTest, RemovalLeavesFilesTheInstallerDidNotPutThere) {
  Machine m;
  m.run(false);
  // Changed after the installation, so the contents no longer match the hash list although name
  // and folder do.
  m.platform.files[std::string(kApp) + "Root.ini"] = "the user's own settings";
  m.ui.boxes.clear();
  m.run(true);
  EXPECT_EQ(m.platform.files[std::string(kApp) + "Root.ini"], "the user's own settings");
  EXPECT_EQ(m.platform.files.count(std::string(kApp) + "Root.dll"), 0u);
  // Unlike a failed deletion, a file left for its contents gets no box of its own; it appears in
  // the closing report.
  ASSERT_EQ(m.ui.boxes.size(), 2u);
  EXPECT_EQ(m.ui.boxes[1].caption, kCaptionRemovalFailed);
  EXPECT_NE(m.ui.boxes[1].text.find(std::string("Root.ini: ") + kNotInHashListText), std::string::npos);
}

// Names of "Setup.ini" stay in their folders: "..", absolute names and
// streams are refused by every step, the removal's first.
TEST(RunnerTest, NamesThatLeaveTheirFolderAreRefused) {
  std::string ini = kSampleIni;
  // 12 is the length of the header with its line end. The new names go in front of the sample's
  // own, which stay in the section.
  ini.replace(ini.find("[FILE_LIST]\n"), 12,
              "[FILE_LIST]\n..\\..\\Windows\\win.ini=APP\nC:\\Windows\\evil.dll=APP\n"
              "a.txt:stream=APP\n");
  ini.replace(ini.find("[SHORTCUTS]\n"), 12, "[SHORTCUTS]\nRoot.ini=..\\..\\Startup\\x.lnk\n");
  Machine m(ini);
  // Put in place beforehand so that a deletion or an overwrite would show: a missing entry reads
  // as an empty string and fails the comparison.
  m.platform.files["C:\\Windows\\win.ini"] = "system";
  m.platform.files["C:\\Windows\\evil.dll"] = "system";
  m.run(false);
  m.run(true);
  EXPECT_EQ(m.platform.files["C:\\Windows\\win.ini"], "system");
  EXPECT_EQ(m.platform.files["C:\\Windows\\evil.dll"], "system");
  for (const auto& [path, link] : m.platform.links)
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
  // The fake keeps paths as plain strings and does not resolve "..", so the spelling itself is
  // checked.
  for (const auto& [path, contents] : m.platform.files)
    EXPECT_EQ(path.find("\\.."), std::string::npos) << path;
}

TEST(RunnerTest, TheRootLibraryLoadsOnlyFromBytesTheListVouchesFor) {
  FakePlatform platform;
  FakeRootLibrary root;
  platform.root = &root;
  platform.files["D:\\media\\Root.dll"] = "contents of Root.dll";
  const HashList hashes = testing::hashes_of(platform, {"Root.dll"}, "D:\\media\\");
  // A plan of one step written by hand, so the library can be swapped between the copy and the
  // load without a whole installation around it.
  const Plan plan{Step{"root", true, true, {act::RootCert{"Root.dll", "C:\\x\\Root.dll", "C:\\x\\Root.ini"}}}};
  platform.files["C:\\x\\Root.dll"] = "swapped after the copy";
  EXPECT_FALSE(run_plan(plan, hashes, platform).ok());
  EXPECT_TRUE(root.calls.empty());
  // The fake logs "load" after the contents have been accepted, so no such line means the library
  // was turned away before loading.
  for (const auto& entry : platform.log) EXPECT_NE(entry.rfind("load ", 0), 0u) << entry;
  platform.files["C:\\x\\Root.dll"] = "contents of Root.dll";
  EXPECT_TRUE(run_plan(plan, hashes, platform).ok());
  EXPECT_FALSE(root.calls.empty());
}

TEST(RunnerTest, ARunWithoutAnApplicationNameTouchesNothing) {
  for (bool removal : {false, true}) {
    std::string ini = kSampleIni;
    ini.replace(ini.find("APP_NAME=MOVRA"), 14, "APP_NAME=");
    Machine m(ini);
    auto files = m.platform.files;
    // For a removal the refusal comes before the question, as the single box below shows.
    EXPECT_EQ(m.run(removal), SetupOutcome::refused);
    EXPECT_TRUE(m.platform.folders.empty());
    EXPECT_EQ(m.platform.files, files);
    EXPECT_TRUE(m.platform.keys.empty());
    ASSERT_EQ(m.ui.boxes.size(), 1u);
    EXPECT_EQ(m.ui.boxes[0].text, kNoAppNameText);
  }
}

TEST(RunnerTest, OnlyTheExactRemovalSwitchRemoves) {
  EXPECT_TRUE(is_removal_command("/u"));
  for (const char* other : {"", "/U", " /u", "/u ", "-u", "/uninstall"})
    EXPECT_FALSE(is_removal_command(other)) << other;
}

}  // namespace
}  // namespace setup
