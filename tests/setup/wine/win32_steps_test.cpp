// The installer's steps that touch Windows, in the test prefix.
#include "setup/win32/win32_steps.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setup/win32/win32_platform.h"

namespace setup::win32 {
namespace {

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// GetTempPathA leaves a trailing backslash on the folder it returns, so the name is appended
// without a separator.
std::string temp_folder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + name;
}

// DeleteFile refuses a read-only file, so the delete passes only if attributes are handled on the
// way down. The tree mixes a plain file, a read-only file, a system file two levels deep and a
// read-only folder.
TEST(Win32StepsTest, DirectoryTreeGoesWithReadOnlyAndSystemFiles) {
  const std::string root = temp_folder("tk_setup_tree");
  Win32Platform platform(nullptr);
  ASSERT_TRUE(create_directory_path(root + "\\sub\\deeper",
                                    [&](const std::string& p) { return platform.make_folder(p); }));
  ASSERT_TRUE(platform.write_file(root + "\\a.txt", "a"));
  ASSERT_TRUE(platform.write_file(root + "\\sub\\ro.txt", "r"));
  ASSERT_TRUE(platform.write_file(root + "\\sub\\deeper\\sys.txt", "s"));
  // The attributes go on after the writes, because a read-only file could not be opened for
  // writing.
  SetFileAttributesA((root + "\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA((root + "\\sub\\deeper\\sys.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
  SetFileAttributesA((root + "\\sub").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  // The root is given with a trailing backslash here and without one everywhere else, so both
  // spellings must name the same folder.
  EXPECT_EQ(delete_directory_tree(root + "\\"), 0);
  EXPECT_FALSE(exists(root));
  EXPECT_EQ(delete_directory_tree(""), -1);
}

TEST(Win32StepsTest, RegistryTreeGoesWithItsSubkeys) {
  const std::string base = "Software\\TkSetupTest";
  HKEY key;
  // RegCreateKeyExA also creates the missing keys on the way, so three calls leave a, a\b, a\b\c,
  // a\d and e under the base. Windows will not delete a key that still has subkeys with a plain
  // RegDeleteKey, so the deletion has to work from the leaves up.
  for (const char* sub : {"\\a\\b\\c", "\\a\\d", "\\e"}) {
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (base + sub).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_EQ(delete_reg_key_tree(HKEY_CURRENT_USER, base), 0);
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, base.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(delete_reg_key_tree(HKEY_CURRENT_USER, base), -1);  // nothing left to delete
}

TEST(Win32StepsTest, RegistrationSaysWhyItFailed) {
  EXPECT_EQ(register_server_dll("C:\\no\\such\\library.dll", true), kRegisterNoLibrary);
  // A system library without the registration exports.
  EXPECT_EQ(register_server_dll("kernel32.dll", true), kRegisterNoEntry);
  EXPECT_EQ(register_server_dll("kernel32.dll", false), kRegisterNoEntry);
}

TEST(Win32StepsTest, SpecialFoldersAreFound) {
  for (int id :
       {kFolderPrograms, kFolderWindows, kFolderSystem, kFolderProgramFiles, kFolderProfile}) {
    std::string folder = special_folder(id);
    EXPECT_FALSE(folder.empty()) << id;
    EXPECT_TRUE(exists(folder)) << folder;
  }
  EXPECT_TRUE(is_os_version_above_4());
}

}  // namespace
}  // namespace setup::win32
