/*
 * Checks the lists of steps that install_plan and removal_plan build from a parsed "Setup.ini",
 * without carrying any of them out. Each test turns ini text into tables, has a plan made for the
 * sample run, picks steps by their label and filters their actions by type. The expected paths and
 * counts follow from the sample text and folders of the fixture, so a change there has to be
 * matched here.
 */
#include "setup/plan.h"

#include <gtest/gtest.h>

#include "setup/texts.h"
#include "setup_fixture.h"

namespace setup {
namespace {

using testing::kSampleIni;
using testing::sample_folders;
using testing::sample_run;

// The callback answers "created" for every folder, so the tables fill without a folder being made.
// The load result is dropped; a text that was refused would show up as missing entries in the
// tests.
SetupTables tables_of(const std::string& text) {
  IniFile ini;
  ini.set_text(text);
  SetupTables t;
  load_setup_ini(ini, sample_folders(), t,
                 [](const std::string&) { return FolderResult::created; });
  return t;
}

// Keeps the order of the step's actions, which the position checks rely on, and skips actions of
// other types.
template <typename T>
std::vector<T> all_of(const Step& step) {
  std::vector<T> out;
  for (const auto& a : step.actions) {
    if (auto* x = std::get_if<T>(&a)) out.push_back(*x);
  }
  return out;
}

// Returns a copy, so the plan passed in may be a temporary. A label that is not there throws and
// fails the test; an empty step would let the checks for absent actions pass.
Step step_named(const Plan& plan, const char* label) {
  for (const auto& s : plan) {
    if (s.label == label) return s;
  }
  throw std::runtime_error(label);
}

constexpr char kApp[] = "C:\\Program Files\\Travo\\MOVRA\\";

TEST(PlanTest, CopiesFromTheInstallersFolderWithProgressOverAllEntries) {
  SetupTables t = tables_of(kSampleIni);
  for (bool above4 : {true, false}) {
    RunContext run = sample_run();
    run.os_above_4 = above4;
    Step copy = step_named(install_plan(t, run), kStepCopyFiles);
    auto progress = all_of<act::Progress>(copy);
    ASSERT_EQ(progress.size(), 6u);
    // Integer division, so the six positions are 11, 23, 35, 46, 58 and 70.
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(progress[n - 1].position, 70 * n / 6);
    auto entries = t.files.entries();
    // The table is walked by hash bucket, not in file order: "winscard.dll" in bucket 2 comes
    // before "Setup.exe" in bucket 14. The expected text is therefore taken from the table.
    EXPECT_EQ(progress[0].text, "Copy " + entries[0].first + " File...");
    auto copies = all_of<act::CopyFile>(copy);
    EXPECT_EQ(copies.size(), above4 ? 5u : 6u);  // the system's own "winscard.dll" is left alone
    for (const auto& c : copies) {
      EXPECT_EQ(c.source, "D:\\media\\" + c.name);
      EXPECT_EQ(c.target, *full_path_of(t, c.name));
    }
  }
  auto ext = all_of<act::CopyFile>(step_named(install_plan(t, sample_run()), kStepCopyExtFiles));
  ASSERT_EQ(ext.size(), 1u);
  EXPECT_EQ(ext[0].target, "C:\\Windows\\System32\\extra.txt");
}

TEST(PlanTest, UninstallEntryQuotesTheProgramPath) {
  Plan plan = install_plan(tables_of(kSampleIni), sample_run());
  auto writes = all_of<act::WriteUninstall>(step_named(plan, kStepUninstallInfo));
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].key, "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\Uninstall\\MOVRA");
  std::map<std::string, std::string> values(writes[0].values.begin(), writes[0].values.end());
  EXPECT_EQ(values["DisplayName"], "MOVRA Web");
  // The path holds a space, so the command needs quotes around the program before its switch. The
  // icon value is a bare path and gets neither.
  EXPECT_EQ(values["UninstallString"], "\"" + std::string(kApp) + "Setup.exe\" /u");
  EXPECT_EQ(values["displayicon"], std::string(kApp) + "Setup.exe");
  EXPECT_EQ(std::get<act::DeleteRegTree>(plan[0].actions[0]).subkey, kOldProductKey);
}

TEST(PlanTest, ShortcutsGoIntoTheCompanyAndApplicationFolder) {
  auto links = all_of<act::CreateShortcut>(
      step_named(install_plan(tables_of(kSampleIni), sample_run()), kStepShortcuts));
  ASSERT_EQ(links.size(), 2u);
  for (const auto& l : links) {
    // The order of the links is left open; the target tells which of the two it is.
    bool remover = l.target == std::string(kApp) + "Setup.exe";
    EXPECT_EQ(l.link, std::string("C:\\Start\\Programs\\Travo\\MOVRA\\") +
                          (remover ? "Remove.lnk" : "Control.lnk"));
    EXPECT_EQ(l.arguments, remover ? "/u" : "");
    EXPECT_EQ(l.working_folder, kApp);
  }
}

TEST(PlanTest, RootCertTakesTheLibraryAndItsConfiguration) {
  auto root = all_of<act::RootCert>(
      step_named(install_plan(tables_of(kSampleIni), sample_run()), kStepRootCert));
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].dll_path, std::string(kApp) + "Root.dll");
  EXPECT_EQ(root[0].ini_path, std::string(kApp) + "Root.ini");
  // Without the section the step does nothing but its progress.
  auto none =
      step_named(install_plan(tables_of("[DEFAULT]\nAPP_NAME=A\n"), sample_run()), kStepRootCert);
  EXPECT_TRUE(all_of<act::RootCert>(none).empty());
  EXPECT_TRUE(all_of<act::Refuse>(none).empty());
}

TEST(PlanTest, RemovalDeletesOnlyWhatTheInstallerNamed) {
  SetupTables t = tables_of(kSampleIni);
  Plan plan = removal_plan(t, sample_run());
  Step files = step_named(plan, kStepDeleteFiles);
  auto deleted = all_of<act::DeleteFile>(files);
  EXPECT_EQ(deleted.size(), 4u);  // not Setup.exe (deleted after the run), not winscard.dll
  for (const auto& d : deleted) EXPECT_EQ(d.path.find("Setup.exe"), std::string::npos);
  auto progress = all_of<act::Progress>(files);
  ASSERT_EQ(progress.size(), 6u);  // the step's own and one per entry shown
  // The first entry is the step's own progress, hence the start at index 1. The divisor stays at
  // the six table entries though five are shown, which gives 28, 41, 55, 68 and 81.
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(progress[n].position, 15 + 80 * n / 6);

  Step links = step_named(plan, kStepDeleteShortcuts);
  EXPECT_EQ(all_of<act::DeleteLink>(links).size(), 2u);
  auto folders = all_of<act::RemoveEmptyFolder>(links);
  ASSERT_EQ(folders.size(), 2u);
  // The inner folder has to come first, as the company folder cannot be empty while it still holds
  // the application's.
  EXPECT_EQ(folders[0].path, "C:\\Start\\Programs\\Travo\\MOVRA");
  EXPECT_EQ(folders[1].path, "C:\\Start\\Programs\\Travo");
  EXPECT_EQ(all_of<act::RegisterServer>(step_named(plan, kStepUnregister))[0].do_register, false);
}

TEST(PlanTest, WithoutACompanyNameTheShortcutStepsAreRefused) {
  std::string ini = kSampleIni;
  // 18 is the length of "COMPANY_NAME=Travo", so the key stays with an empty value.
  ini.replace(ini.find("COMPANY_NAME=Travo"), 18, "COMPANY_NAME=");
  SetupTables t = tables_of(ini);
  for (const Step& step : {step_named(install_plan(t, sample_run()), kStepShortcuts),
                           step_named(removal_plan(t, sample_run()), kStepDeleteShortcuts)}) {
    EXPECT_EQ(all_of<act::Refuse>(step).size(), 1u) << step.label;
    EXPECT_TRUE(all_of<act::CreateShortcut>(step).empty());
    EXPECT_TRUE(all_of<act::DeleteLink>(step).empty());
    EXPECT_TRUE(all_of<act::RemoveEmptyFolder>(step).empty());
  }
  // The lower-case spelling is not the table's key either.
  ini.replace(ini.find("COMPANY_NAME="), 13, "company_name=Travo");
  EXPECT_EQ(
      all_of<act::Refuse>(step_named(install_plan(tables_of(ini), sample_run()), kStepShortcuts))
          .size(),
      1u);
}

}  // namespace
}  // namespace setup
