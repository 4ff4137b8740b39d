#include "storage/media/path_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "env/alloc.h"
#include "media_fixture.h"
#include "storage/media/media_info.h"

namespace {

using tk_test::DriveFolder;

TEST(PathUtils, NormalizeSlashes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:/a//b", "C:\\a\\b"},
      {"C:\\a\\\\b/c", "C:\\a\\b\\c"},
      {"C:\\a\\\\b", "C:\\a\\\\b"},  // no "/": unchanged
      {"a/", "a\\"},
      {"", ""},
  };
  tk_test::BareCertMgr bare;
  for (const Case& c : cases) {
    char* out = nullptr;
    ASSERT_EQ(T_NormalizeSlashes(&bare.cm, c.in, &out), 0) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
    T_Free(nullptr, out);
  }
  char* out = nullptr;
  EXPECT_EQ(T_NormalizeSlashes(&bare.cm, nullptr, &out), 40001);
}

TEST(PathUtils, NormalizePathSplitsAtTheDrive) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  char drive[T_MEDIA_PATH_SIZE];
  char rest[T_MEDIA_PATH_SIZE];
  ASSERT_EQ(T_NormalizePath(ctx.get(), "C:\\/ NPKI//yessign", drive, rest), 0);
  EXPECT_STREQ(drive, "C");
  EXPECT_STREQ(rest, "NPKI\\yessign");
  ASSERT_EQ(T_NormalizePath(ctx.get(), "NPKI\\x", drive, rest), 0);
  EXPECT_STREQ(drive, "");
  EXPECT_STREQ(rest, "NPKI\\x");
  EXPECT_EQ(T_NormalizePath(ctx.get(), "", drive, rest), 40001);
  const std::string long_path = "C:\\" + std::string(T_MEDIA_PATH_SIZE, 'x');
  EXPECT_EQ(T_NormalizePath(ctx.get(), long_path.c_str(), drive, rest), 40001);
}

TEST(PathUtils, CreateFoldersMakesEveryLevel) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  DriveFolder drive;
  std::string path = drive.path("a//b/c\\");
  ASSERT_EQ(T_CreateFolders(ctx.get(), path.data()), 0);
  EXPECT_STREQ(path.c_str(), drive.path("a\\b\\c\\").c_str());
  EXPECT_TRUE(plat::dir_exists(drive.path("a\\b\\c")));
  std::string again = drive.path("a\\b\\c");
  EXPECT_EQ(T_CreateFolders(ctx.get(), again.data()), 0);

  char relative[] = "NPKI\\x";
  EXPECT_EQ(T_CreateFolders(ctx.get(), relative), 40001);
  ASSERT_EQ(plat::write_file(drive.path("file"), tk_test::Bytes{1}), plat::FileStatus::ok);
  std::string blocked = drive.path("file\\sub");
  EXPECT_EQ(T_CreateFolders(ctx.get(), blocked.data()), 20005);
}

TEST(PathUtils, CountFolderEntries) {
  tk_test::TempDir dir;
  EXPECT_EQ(T_CountFolderEntries(nullptr, dir.path().c_str()), 0);
  ASSERT_EQ(plat::write_file(dir.file("a"), tk_test::Bytes{1}), plat::FileStatus::ok);
  ASSERT_TRUE(plat::make_dir(dir.file("sub")));
  EXPECT_EQ(T_CountFolderEntries(nullptr, dir.path().c_str()), 2);
  EXPECT_EQ(T_CountFolderEntries(nullptr, dir.file("missing").c_str()), -1);
  EXPECT_EQ(T_CountFolderEntries(nullptr, nullptr), -1);
}

TEST(PathUtils, HideAndUnhide) {
  tk_test::TempDir dir;
  const std::string f = dir.file("signPri.key");
  EXPECT_EQ(T_HideFile(f.c_str()), -1);
  EXPECT_EQ(T_UnhideFile(f.c_str()), -1);
  ASSERT_EQ(plat::write_file(f, tk_test::Bytes{1}), plat::FileStatus::ok);
  EXPECT_EQ(T_HideFile(f.c_str()), 0);
#ifdef _WIN32
  EXPECT_EQ(plat::is_hidden(f), true);
#endif
  EXPECT_EQ(T_UnhideFile(f.c_str()), 0);
  EXPECT_EQ(plat::is_hidden(f), false);
  EXPECT_EQ(T_HideFile(dir.path().c_str()), 0);  // folders too
  EXPECT_EQ(T_UnhideFile(dir.path().c_str()), 0);
}

TEST(PathUtils, HasOrgUnit) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  struct Case {
    const char* dn;
    int found;
  } cases[] = {
      {"cn=001TestPerson001,ou=people,ou=Ministry,o=Government of Korea,c=KR", 1},
      {"cn=A,OU=PEOPLE,o=Government of Korea,c=KR", 1},
      {"cn=A,ou=People,o=x", 1},
      {"cn=SVR1,ou=Ministry,o=Government of Korea,c=KR", 0},
      {"cn=people,o=x", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    int found = 7;
    ASSERT_EQ(T_HasOrgUnit(ctx.get(), c.dn, "people", &found), 0) << c.dn;
    EXPECT_EQ(found, c.found) << c.dn;
  }
  int found = 0;
  EXPECT_EQ(T_HasOrgUnit(ctx.get(), nullptr, "people", &found), 40001);
}

}  // namespace
