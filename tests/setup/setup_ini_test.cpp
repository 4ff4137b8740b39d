/*
 * Checks how "Setup.ini" turns into folder paths and tables: macro expansion first, then the
 * fallbacks for special folders, the creation of a path level by level, and finally
 * load_setup_ini, which combines them. Folder creation goes through a callback, so the tests
 * record the requested paths or choose the answers, and no real folder is made.
 */
#include "setup/setup_ini.h"

#include <gtest/gtest.h>

#include "setup_fixture.h"

namespace setup {
namespace {

using testing::kSampleIni;
using testing::sample_folders;

IniFile ini_of(const std::string& text) {
  IniFile ini;
  ini.set_text(text);
  return ini;
}

// Macros are replaced one after another over the whole text. "%COMPANY_NAME%" gives "%APP_NAME%x",
// and as "%APP_NAME%" has its turn later, that becomes "Appx". Unknown macros stay as written, and
// a backslash is added where the path does not already end in one.
TEST(SetupIniTest, MacrosExpandInTheirOrderAndThePathEndsInABackslash) {
  IniFile ini = ini_of("[DEFAULT]\nCOMPANY_NAME=%APP_NAME%x\nAPP_NAME=App\nAPP_VERSION=1.0\n");
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"%PROGRAMFILES%\\%COMPANY_NAME%",
       "C:\\Program Files\\Appx\\"},  // a name may hold a later macro
      {"%SYSTEMDRIVE%\\GPKI\\", "C:\\GPKI\\"},
      {"%WINDER%;%SYSTEMDIRECTORY%;%USERPROFILE%",
       "C:\\Windows;C:\\Windows\\System32;C:\\Users\\me\\"},
      {"%APP_NAME%\\%APP_VERSION%\\%APP_NAME%", "App\\1.0\\App\\"},
      {"%app_name%", "%app_name%\\"},  // exact case only
      {"%WEB_ADDRESS%", "%WEB_ADDRESS%\\"},
      {"", "\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand_macros(c.path, sample_folders(), ini), c.expected) << c.path;
}

TEST(SetupIniTest, SpecialFoldersFallBackWhenTheShellSaysNothing) {
  const std::string win = "E:\\Win", sys = "E:\\Win\\Sys";
  EXPECT_EQ(special_folder_or_fallback(kFolderWindows, "", win, sys), win);
  EXPECT_EQ(special_folder_or_fallback(kFolderProfile, "", win, sys), win);
  EXPECT_EQ(special_folder_or_fallback(kFolderSystem, "", win, sys), sys);
  // Built from a drive and a fixed name: "E:" and "\Program Files". The profile has no such name
  // and falls back to the Windows folder.
  EXPECT_EQ(special_folder_or_fallback(kFolderProgramFiles, "", win, sys), "E:\\Program Files");
  EXPECT_EQ(special_folder_or_fallback(kFolderProgramFiles, "F:\\PF", win, sys), "F:\\PF");
}

TEST(SetupIniTest, CreatesEveryFolderOfThePathFromTheFourthCharacterOn) {
  std::vector<std::string> made;
  EXPECT_TRUE(create_directory_path("C:\\a\\b\\", [&](const std::string& p) {
    made.push_back(p);
    return FolderResult::created;
  }));
  // The search for backslashes starts behind "C:\", so the drive itself is not requested. In
  // "C:\a\b\" it stops at positions 4 and 6, counted from 0, and the full path follows as the last
  // request.
  EXPECT_EQ(made, (std::vector<std::string>{"C:\\a", "C:\\a\\b", "C:\\a\\b\\"}));
  // Only the last creation decides; an existing folder is fine.
  EXPECT_TRUE(
      create_directory_path("C:\\a", [](const std::string&) { return FolderResult::exists; }));
  // The parent succeeds and the last level fails, so the whole call fails.
  EXPECT_FALSE(create_directory_path("C:\\a\\b", [](const std::string& p) {
    return p == "C:\\a\\b" ? FolderResult::failed : FolderResult::created;
  }));
}

TEST(SetupIniTest, LoadsTheTablesAndMakesTheFolders) {
  IniFile ini =
      ini_of(std::string(kSampleIni) + "[extfile_userprofile_list]\nmore.txt=APP\n[OTHER]\nx=y\n");
  SetupTables t;
  std::vector<std::string> made;
  ASSERT_EQ(load_setup_ini(ini, sample_folders(), t,
                           [&](const std::string& p) {
                             made.push_back(p);
                             return FolderResult::created;
                           }),
            LoadResult::ok);
  EXPECT_EQ(t.directories.lookup("APP"), "C:\\Program Files\\Travo\\MOVRA\\");
  // Kept apart from the directory table, whose walk follows hash buckets: folders are made in the
  // order the file lists them.
  EXPECT_EQ(t.folders_in_file_order, (std::vector<std::string>{"C:\\Program Files\\Travo\\MOVRA\\",
                                                               "C:\\Windows\\System32\\"}));
  EXPECT_EQ(made.back(), "C:\\Windows\\System32\\");
  EXPECT_EQ(t.ext_files.size(), 2u);  // both sections fill one table
  EXPECT_EQ(t.files.size(), 6u);
  EXPECT_EQ(t.root_cert.lookup("Root.dll"), "DLL");
  EXPECT_EQ(full_path_of(t, "Root.ini"), "C:\\Program Files\\Travo\\MOVRA\\Root.ini");
  // A name that is in no list gives no path at all, not a path without a folder.
  EXPECT_EQ(full_path_of(t, "missing.dll"), std::nullopt);
}

// A text without a known section counts as empty, just like no text. The cases with a
// [SET_DIRECTORY] name a folder that could be made, so a count of 0 shows that the application
// name is checked first.
TEST(SetupIniTest, RunsThatMustNotGoOnTouchNoFolder) {
  struct Case {
    std::string ini;
    LoadResult expected;
  } cases[] = {
      {"", LoadResult::empty},
      {"[OTHER]\nx=1\n", LoadResult::empty},
      {"[DEFAULT]\nCOMPANY_NAME=T\n[SET_DIRECTORY]\nA=C:\\x\n", LoadResult::no_app_name},
      {"[DEFAULT]\nAPP_NAME=\n[SET_DIRECTORY]\nA=C:\\x\n", LoadResult::no_app_name},
      // Read from the file the macro still expands, but the table has no "APP_NAME".
      {"[DEFAULT]\napp_name=X\n[SET_DIRECTORY]\nA=C:\\%APP_NAME%\n", LoadResult::no_app_name},
  };
  for (const auto& c : cases) {
    SetupTables t;
    int made = 0;
    EXPECT_EQ(load_setup_ini(ini_of(c.ini), sample_folders(), t,
                             [&](const std::string&) {
                               ++made;
                               return FolderResult::created;
                             }),
              c.expected)
        << c.ini;
    EXPECT_EQ(made, 0) << c.ini;
  }
  SetupTables t;
  // For the application path "Travo" is made and both requests with "MOVRA" fail. The system
  // folder listed after it exists already, but that does not turn the result back to ok.
  EXPECT_EQ(load_setup_ini(ini_of(kSampleIni), sample_folders(), t,
                           [](const std::string& p) {
                             return p == "C:\\Program Files\\Travo"        ? FolderResult::created
                                    : p.find("MOVRA") != std::string::npos ? FolderResult::failed
                                                                           : FolderResult::exists;
                           }),
            LoadResult::folder_failed);
}

}  // namespace
}  // namespace setup
