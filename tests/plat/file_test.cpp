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
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(File, ReadFailuresAreTold) {
  tk_test::TempDir dir;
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
  EXPECT_EQ(f.read_all(small), plat::FileStatus::read_failed);
  uint8_t buf[4] = {0, 0, 0, 0xee};
  ASSERT_EQ(f.read_all(buf), plat::FileStatus::ok);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{5, 6, 7, 0xee}));
}

TEST(File, MakeDirsCreatesParentsAndAcceptsExisting) {
  tk_test::TempDir dir;
  const std::string deep = dir.path() + "\\NPKI\\KISA\\USER\\";
  EXPECT_TRUE(plat::make_dirs(deep));
  EXPECT_TRUE(plat::dir_exists(dir.path() + "\\NPKI\\KISA\\USER"));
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

}  // namespace
