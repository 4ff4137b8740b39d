/*
 * Exercises the file layer on real files, each test in a temporary folder of its own. Three ways
 * to write are held apart: write_file replaces a file whole, overwrite_file changes bytes inside
 * the existing one, and write_new_file refuses a name already taken. Failures come back as a
 * status, false, 0 or an empty optional, and some tests also check that the caller's output keeps
 * its old value then. Backslashes separate folders in the paths on each platform.
 */
#include "plat/file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_paths.h"
#include "support/vector_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_back(const std::string& path) {
  Bytes out;
  EXPECT_EQ(plat::read_file(path, out), plat::FileStatus::ok) << path;
  return out;
}

TEST(File, WriteThenReadGivesTheSameBytes) {
  tk_test::TempDir dir;
  const Bytes data = {0, 1, 2, 0xff, 0x0d, 0x0a, 0x1a, 0};  // binary, with CR LF and ^Z
  ASSERT_EQ(plat::write_file(dir.file("a.der"), data), plat::FileStatus::ok);
  EXPECT_EQ(read_back(dir.file("a.der")), data);
  ASSERT_EQ(plat::write_file(dir.file("empty"), {}), plat::FileStatus::ok);
  EXPECT_TRUE(read_back(dir.file("empty")).empty());
  EXPECT_TRUE(plat::file_exists(dir.file("empty")));
}

TEST(File, RewriteReplacesWholeFileAndLeavesNoTemporary) {
  tk_test::TempDir dir;
  ASSERT_EQ(plat::write_file(dir.file("k"), Bytes(1000, 7)), plat::FileStatus::ok);
  ASSERT_EQ(plat::write_file(dir.file("k"), Bytes{1, 2, 3}), plat::FileStatus::ok);
  EXPECT_EQ(read_back(dir.file("k")), (Bytes{1, 2, 3}));
  int entries = 0;
  // A temporary left beside "k" would make this count two.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(File, ReadFailuresAreTold) {
  tk_test::TempDir dir;
  // The 9 is a marker: after four failed reads it must still be the only content.
  Bytes out = {9};
  EXPECT_EQ(plat::read_file(dir.file("missing"), out), plat::FileStatus::not_found);
  EXPECT_EQ(plat::read_file(dir.path(), out), plat::FileStatus::open_failed);  // a folder
  EXPECT_EQ(plat::read_file("", out), plat::FileStatus::bad_path);
  ASSERT_EQ(plat::write_file(dir.file("big"), Bytes(100, 1)), plat::FileStatus::ok);
  EXPECT_EQ(plat::read_file(dir.file("big"), out, 99), plat::FileStatus::too_large);
  EXPECT_EQ(out, Bytes{9});  // untouched on failure
  EXPECT_EQ(plat::write_file(dir.file("no\\such\\folder\\f"), Bytes{1}),
            plat::FileStatus::create_failed);
}

TEST(File, InputFileReadsIntoCallersStorage) {
  tk_test::TempDir dir;
  ASSERT_EQ(plat::write_file(dir.file("f"), Bytes{5, 6, 7}), plat::FileStatus::ok);
  plat::InputFile f;
  ASSERT_EQ(plat::InputFile::open(dir.file("f"), f), plat::FileStatus::ok);
  ASSERT_EQ(f.size(), 3u);
  uint8_t small[2];
  // Two bytes cannot hold the file's three, so the read is refused instead of cut short, and the
  // same open file can still be read in full below.
  EXPECT_EQ(f.read_all(small), plat::FileStatus::read_failed);
  // The fourth byte lies past the file's end and must keep 0xee.
  uint8_t buf[4] = {0, 0, 0, 0xee};
  ASSERT_EQ(f.read_all(buf), plat::FileStatus::ok);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{5, 6, 7, 0xee}));
}

TEST(File, MakeDirsCreatesParentsAndAcceptsExisting) {
  tk_test::TempDir dir;
  const std::string deep = dir.path() + "\\NPKI\\KISA\\USER\\";
  EXPECT_TRUE(plat::make_dirs(deep));
  EXPECT_TRUE(plat::dir_exists(dir.path() + "\\NPKI\\KISA\\USER"));
  // The second call finds the folders present and still reports success, so callers need not check
  // first.
  EXPECT_TRUE(plat::make_dirs(deep));
  EXPECT_TRUE(plat::make_dir(dir.path() + "\\NPKI"));
  ASSERT_EQ(plat::write_file(dir.file("plain"), Bytes{1}), plat::FileStatus::ok);
  EXPECT_FALSE(plat::make_dirs(dir.file("plain") + "\\sub"));  // a file is in the way
  EXPECT_TRUE(plat::remove_file(dir.file("plain")));
  EXPECT_FALSE(plat::file_exists(dir.file("plain")));
}

TEST(File, AppendHandlesAreNonzeroAndAppend) {
  tk_test::TempDir dir;
  const int h = plat::open_append(dir.file("MOVRA.log"));
  // 0 is the failure value of open_append, so a usable handle must be above it.
  ASSERT_GT(h, 0);
  EXPECT_TRUE(plat::append(h, tk_test::bytes_of("line 1\n")));
  plat::close_append(h);
  const int h2 = plat::open_append(dir.file("MOVRA.log"));
  EXPECT_TRUE(plat::append(h2, tk_test::bytes_of("line 2\n")));
  plat::close_append(h2);
  const Bytes all = read_back(dir.file("MOVRA.log"));
  EXPECT_EQ(std::string(all.begin(), all.end()), "line 1\nline 2\n");
  EXPECT_FALSE(plat::append(0, tk_test::bytes_of("x")));
  EXPECT_EQ(plat::open_append(dir.file("no\\such\\dir\\log")), 0);
}

TEST(File, ListDirSortsWithoutRegardToCaseAndSkipsDots) {
  tk_test::TempDir dir;
  for (const char* name : {"b.der", "A.der", "c"})
    ASSERT_EQ(plat::write_file(dir.file(name), Bytes{1}), plat::FileStatus::ok);
  ASSERT_TRUE(plat::make_dir(dir.file("B2")));
  std::vector<plat::DirEntry> entries;
  ASSERT_TRUE(plat::list_dir(dir.path(), entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.is_dir ? "/" : ""));
  // Without regard to case, "b.der" comes before "B2" because '.' sorts before '2'; plain byte
  // order would put "B2" ahead of "b.der", since capitals come first.
  EXPECT_EQ(names, (std::vector<std::string>{"A.der", "b.der", "B2/", "c"}));
  ASSERT_TRUE(plat::list_dir(dir.path() + "\\", entries));
  // Four, not eight: the second listing replaces the entries of the first.
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_FALSE(plat::list_dir(dir.file("missing"), entries));
  EXPECT_EQ(entries.size(), 4u);  // untouched
}

TEST(File, RemoveDirOnlyWhenEmpty) {
  tk_test::TempDir dir;
  ASSERT_TRUE(plat::make_dir(dir.file("d")));
  ASSERT_EQ(plat::write_file(dir.file("d\\f"), Bytes{1}), plat::FileStatus::ok);
  EXPECT_FALSE(plat::remove_dir(dir.file("d")));
  ASSERT_TRUE(plat::remove_file(dir.file("d\\f")));
  EXPECT_TRUE(plat::remove_dir(dir.file("d")));
  EXPECT_FALSE(plat::dir_exists(dir.file("d")));
}

// A second name for the file sees the new bytes: they went into the file
// itself, not into a replacement.
TEST(File, OverwriteChangesTheFileInPlace) {
  tk_test::TempDir dir;
  ASSERT_EQ(plat::write_file(dir.file("k"), Bytes{1, 2, 3, 4}), plat::FileStatus::ok);
  std::filesystem::create_hard_link(dir.file("k"), dir.file("link"));
  ASSERT_EQ(plat::overwrite_file(dir.file("k"), Bytes{9, 9}), plat::FileStatus::ok);
  // Two bytes written over four leave the last two in place, so the file is not truncated; a
  // caller who wants the whole content covered must pass as many bytes as the file holds.
  EXPECT_EQ(read_back(dir.file("link")), (Bytes{9, 9, 3, 4}));
  // Unlike write_file, an overwrite creates nothing.
  EXPECT_EQ(plat::overwrite_file(dir.file("missing"), Bytes{1}), plat::FileStatus::not_found);
  EXPECT_FALSE(plat::file_exists(dir.file("missing")));
#ifndef _WIN32
  // A symbolic link is not followed: a planted link cannot aim the
  // shredding of a key file at another file.
  std::filesystem::create_symlink(dir.file("k"), dir.file("symlink"));
  // Any failure status will do here; what counts is that the target keeps its bytes.
  EXPECT_NE(plat::overwrite_file(dir.file("symlink"), Bytes{7}), plat::FileStatus::ok);
  EXPECT_EQ(read_back(dir.file("k")), (Bytes{9, 9, 3, 4}));
#endif
}

TEST(File, HiddenAttribute) {
  tk_test::TempDir dir;
  EXPECT_FALSE(plat::set_hidden(dir.file("none"), true));
  // The empty optional tells a missing file apart from one that is not hidden.
  EXPECT_EQ(plat::is_hidden(dir.file("none")), std::nullopt);
  ASSERT_EQ(plat::write_file(dir.file("f"), Bytes{1}), plat::FileStatus::ok);
  // The call must succeed off Windows too, but whether the file then counts as hidden is checked
  // only on Windows.
  EXPECT_TRUE(plat::set_hidden(dir.file("f"), true));
#ifdef _WIN32
  EXPECT_EQ(plat::is_hidden(dir.file("f")), true);
  // Replacing a hidden file keeps working.
  EXPECT_EQ(plat::write_file(dir.file("f"), Bytes{2}), plat::FileStatus::ok);
#endif
  EXPECT_TRUE(plat::set_hidden(dir.file("f"), false));
  EXPECT_EQ(plat::is_hidden(dir.file("f")), false);
}

}  // namespace

TEST(File, NewFilesAndRenamesForAChangeOfSeveralFiles) {
  tk_test::TempDir dir;
  // A new file at exactly its name, never over an existing one.
  ASSERT_EQ(plat::write_new_file(dir.file("a.new~"), Bytes{1, 2}), plat::FileStatus::ok);
  EXPECT_EQ(plat::write_new_file(dir.file("a.new~"), Bytes{3}), plat::FileStatus::create_failed);
  EXPECT_EQ(read_back(dir.file("a.new~")), (Bytes{1, 2}));
  // A rename replaces its target.
  ASSERT_EQ(plat::write_file(dir.file("a"), Bytes{9}), plat::FileStatus::ok);
  ASSERT_TRUE(plat::rename_file(dir.file("a.new~"), dir.file("a")));
  EXPECT_EQ(read_back(dir.file("a")), (Bytes{1, 2}));
  EXPECT_FALSE(plat::file_exists(dir.file("a.new~")));
  // A missing source is a failure even when the target exists.
  EXPECT_FALSE(plat::rename_file(dir.file("missing"), dir.file("a")));
  EXPECT_TRUE(plat::sync_dir(dir.path()));
  // The temporary names whole-file writes use, by the file they are for.
  struct Case {
    const char* entry;
    bool temp;
  } const cases[] = {{"signPri.key.tmp0123456789ab", true}, {"signPri.key.tmp0123456789a", false},
                     {"signPri.key.tmp0123456789AB", false}, {"kmPri.key.tmp0123456789ab", false},
                     {"signPri.key", false}};
  // After the file's own name and ".tmp" come twelve characters: eleven are too few, capital
  // letters do not match, and a temporary of kmPri.key belongs to another file.
  for (const Case& c : cases) EXPECT_EQ(plat::is_write_temp_of(c.entry, "signPri.key"), c.temp) << c.entry;
}
