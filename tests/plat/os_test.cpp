/*
 * Checks how the platform layer reports the system version, tells absolute Windows paths from
 * others, and opens libraries. The version source is shared state that a test can replace, so the
 * test that does so must put the default back. The path and library tests belong together: a
 * library is opened only by its full path.
 */
#include <gtest/gtest.h>

#include "plat/dynlib.h"
#include "plat/osversion.h"
#include "plat/path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(OsVersion, SourceCanBeReplacedAndRestored) {
  plat::set_os_version_source([]() -> std::optional<plat::OsVersion> {
    return plat::OsVersion{true, 6, 1, 7601};
  });
  ASSERT_TRUE(plat::os_version());
  EXPECT_EQ(plat::os_version()->major, 6u);
  // A source may report no version at all, which differs from passing nullptr: that brings back
  // the system's own source.
  plat::set_os_version_source([]() -> std::optional<plat::OsVersion> { return std::nullopt; });
  EXPECT_FALSE(plat::os_version());
  plat::set_os_version_source(nullptr);
  ASSERT_TRUE(plat::os_version());
  EXPECT_TRUE(plat::os_version()->nt);
  EXPECT_GE(plat::os_version()->major, 5u);
}

TEST(Path, AbsolutePathsAreRecognised) {
  struct Case {
    const char* path;
    bool absolute;
  };
  // "C:gpkiapi.dll" depends on the drive's current folder and "\\x.dll" on the current drive, so
  // neither counts as absolute.
  const Case cases[] = {
      {"C:\\Program Files\\x.dll", true},
      {"c:/x", true},
      {"\\\\server\\share\\x", true},
      {"gpkiapi.dll", false},
      {".\\gpkiapi.dll", false},
      {"C:gpkiapi.dll", false},
      {"\\x.dll", false},
      {"", false},
      {"1:\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::is_absolute_path(c.path), c.absolute) << c.path;
}

TEST(DynLib, OnlyFullPathsAreLoaded) {
  EXPECT_EQ(plat::library_open("gpkiapi.dll"), nullptr);
  // Windows would find this one by its bare name, so a null result there shows refusal, not a
  // missing file.
  EXPECT_EQ(plat::library_open("kernel32.dll"), nullptr);
  EXPECT_EQ(plat::library_open(""), nullptr);
  EXPECT_EQ(plat::library_symbol(nullptr, "x"), nullptr);
  plat::library_close(nullptr);
}

#ifdef _WIN32
TEST(Windows, AnsiCodePageIsKorean) { EXPECT_EQ(GetACP(), 949u); }
#endif

}  // namespace
