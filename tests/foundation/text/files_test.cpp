/*
 * Checks reading and writing whole files, making a folder and listing drives, against real
 * temporary folders. File contents are prepared and read back through the plat layer, so a fault
 * in T_ReadFile cannot hide one in T_WriteFile. Read and write results are kept in the
 * environment's fileError, whereas T_MakeDirectory stores its result in the context's lastError.
 * Failure cases also check what must stay unchanged: the caller's buffer, the old file and the
 * number of files in the folder.
 */
#include "foundation/text/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "env/result.h"
#include "plat/file.h"
#include "plat/path.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

using tk_test::Bytes;

Bytes contents(const std::string& path) {
  Bytes out;
  EXPECT_EQ(plat::read_file(path, out), plat::FileStatus::ok) << path;
  return out;
}

TEST(ReadFile, WholeFileWithTwoZeroBytesAfterIt) {
  auto ctx = tk_test::open_context();
  tk_test::TempDir dir;
  // The zero byte, the CR LF pair and 0x1a would be cut short or changed by string handling or by
  // Windows text mode, so the comparison holds only for a binary read.
  const Bytes key = {0x30, 0x82, 0x00, 0x0d, 0x0a, 0x1a, 0xff};
  ASSERT_EQ(plat::write_file(dir.file("signPri.key"), key), plat::FileStatus::ok);
  ASSERT_EQ(plat::write_file(dir.file("empty"), Bytes{}), plat::FileStatus::ok);

  ctx->lastError = 77;
  CSSM_DATA out{};
  ASSERT_EQ(T_ReadFile(ctx.get(), dir.file("signPri.key").c_str(), &out), 0);
  EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), key);
  // The block is at least Length + 2 bytes long, and Length does not count the two zeros.
  EXPECT_EQ(out.Data[out.Length], 0);
  EXPECT_EQ(out.Data[out.Length + 1], 0);
  T_Free(nullptr, out.Data);

  out = CSSM_DATA{};
  ASSERT_EQ(T_ReadFile(ctx.get(), dir.file("empty").c_str(), &out), 0);
  EXPECT_EQ(out.Length, 0u);
  // An empty file still yields a block the caller must free; only the length is zero.
  ASSERT_NE(out.Data, nullptr);
  EXPECT_EQ(out.Data[0], 0);
  T_Free(nullptr, out.Data);
  EXPECT_EQ(ctx->lastError, 77) << "file results go to the environment only";
  EXPECT_EQ(ctx->env->fileError, 0);
}

TEST(ReadFile, FailuresLeaveTheBufferAlone) {
  auto ctx = tk_test::open_context();
  tk_test::TempDir dir;
  struct Case {
    std::string path;
    int code;
  };
  // The code depends on the kind of failure: a missing file is a read error, a folder an open
  // error and an empty path an input error.
  const Case cases[] = {
      {dir.file("missing.der"), T_ERR_FILE_READ},
      {dir.file("no\\such\\folder.der"), T_ERR_FILE_READ},
      {dir.path(), T_ERR_FILE_OPEN},  // a folder
      {"", T_ERR_INPUT},
  };
  for (const Case& c : cases) {
    // The output points at a local variable, so a failing read must neither free nor replace what
    // the caller passed in.
    uint8_t marker = 9;
    CSSM_DATA out{1, &marker};
    EXPECT_EQ(T_ReadFile(ctx.get(), c.path.c_str(), &out), c.code) << c.path;
    EXPECT_EQ(ctx->env->fileError, c.code);
    EXPECT_EQ(out.Data, &marker);
    EXPECT_EQ(out.Length, 1u);
  }
  CSSM_DATA out{};
  EXPECT_EQ(T_ReadFile(ctx.get(), nullptr, &out), T_ERR_INPUT);
  EXPECT_EQ(T_ReadFile(nullptr, "x", &out), -1);
  // A zeroed context has no environment and so nowhere to keep fileError; the answer is -1, as for
  // a null context.
  T_CONTEXT bare{};
  EXPECT_EQ(T_ReadFile(&bare, dir.file("missing").c_str(), &out), -1) << "no environment";
}

TEST(WriteFile, WritesReplacesAndCreatesEmpty) {
  auto ctx = tk_test::open_context();
  tk_test::TempDir dir;
  const std::string path = dir.file("kmPri.key");
  Bytes first(3000, 0x5a);
  CSSM_DATA in{static_cast<uint32_t>(first.size()), first.data()};
  ASSERT_EQ(T_WriteFile(ctx.get(), path.c_str(), &in), 0);
  EXPECT_EQ(contents(path), first);

  // Three bytes over 3000: a write that did not drop the old contents would leave 2997 stale bytes
  // behind.
  Bytes second = {1, 2, 3};
  in = {static_cast<uint32_t>(second.size()), second.data()};
  ASSERT_EQ(T_WriteFile(ctx.get(), path.c_str(), &in), 0);
  EXPECT_EQ(contents(path), second) << "the old, longer contents are gone";

  in = {100, nullptr};
  // With a null data pointer the length of 100 is ignored and an empty file is created.
  ASSERT_EQ(T_WriteFile(ctx.get(), dir.file("empty").c_str(), &in), 0);
  EXPECT_TRUE(contents(dir.file("empty")).empty());
  EXPECT_EQ(ctx->env->fileError, 0);

  EXPECT_EQ(T_WriteFile(ctx.get(), "", &in), T_ERR_INPUT);
  // Backslashes separate folders on POSIX too. Taken as plain characters they would make one odd
  // file name there, and the call would succeed.
  EXPECT_EQ(T_WriteFile(ctx.get(), dir.file("no\\such\\folder\\x").c_str(), &in), T_ERR_FILE_OPEN);
  EXPECT_EQ(ctx->env->fileError, T_ERR_FILE_OPEN);
  EXPECT_EQ(T_WriteFile(nullptr, path.c_str(), &in), -1);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The two entries are kmPri.key and empty; the failed write to a missing folder adds none.
  EXPECT_EQ(entries, 2) << "no temporary file is left behind";
}

// A write that fails half-way must leave the only copy of a key as it was.
TEST(WriteFile, FailedWriteKeepsTheOldFile) {
  auto ctx = tk_test::open_context();
  tk_test::TempDir dir;
  const std::string path = dir.file("signPri.key");
  const Bytes old_key(100, 0x11);
  ASSERT_EQ(plat::write_file(path, old_key), plat::FileStatus::ok);
  // At 100000 bytes the new key is far above the 4096-byte limit set below, so the write cannot
  // finish on POSIX.
  Bytes new_key(100000, 0x22);
  CSSM_DATA in{static_cast<uint32_t>(new_key.size()), new_key.data()};
#ifdef _WIN32
  // The file held open without delete sharing cannot be replaced.
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(T_WriteFile(ctx.get(), path.c_str(), &in), T_ERR_FILE_WRITE);
  CloseHandle(h);
#else
  // The file-size limit makes the write fail after part of the data.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which by default ends the process. When it is ignored, the
  // write returns an error instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; with the hard limit untouched, an ordinary user can raise it
  // again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is checked only after the limit is restored, because a test report going to a file
  // would fall under the same limit.
  const int rc = T_WriteFile(ctx.get(), path.c_str(), &in);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, T_ERR_FILE_WRITE);
#endif
  EXPECT_EQ(ctx->env->fileError, T_ERR_FILE_WRITE);
  EXPECT_EQ(contents(path), old_key);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The old key is the only entry, so the failed attempt leaves no partial file next to it.
  EXPECT_EQ(entries, 1);
}

TEST(MakeDirectory, OneLevelStoredInTheContext) {
  auto ctx = tk_test::open_context();
  tk_test::TempDir dir;
  EXPECT_EQ(T_MakeDirectory(ctx.get(), dir.file("NPKI").c_str()), 0);
  EXPECT_EQ(T_MakeDirectory(ctx.get(), dir.file("NPKI").c_str()), 0)
      << "an existing folder is fine";
  // Folder a does not exist, and the call creates no parents, so the two-level path fails.
  EXPECT_EQ(T_MakeDirectory(ctx.get(), dir.file("a\\b").c_str()), T_ERR_MAKE_DIR);
  EXPECT_EQ(ctx->lastError, T_ERR_MAKE_DIR);
  EXPECT_EQ(T_MakeDirectory(ctx.get(), nullptr), T_ERR_MAKE_DIR);
}

#ifndef _WIN32
// The POSIX build sees only the drives mapped to host folders.
TEST(Drives, MappedDrivesOfUsableKinds) {
  tk_test::TempDir a, c, d, e, r;
  plat::map_drive('A', a.path(), plat::DriveType::removable);
  plat::map_drive('C', c.path(), plat::DriveType::fixed);
  plat::map_drive('D', d.path(), plat::DriveType::cdrom);
  // The mapped folder does not exist, so E is left out of the letters and is not taken as the
  // floppy drive either.
  plat::map_drive('E', e.path() + "/gone", plat::DriveType::removable);  // no medium
  plat::map_drive('R', r.path(), plat::DriveType::ramdisk);
  // Room for 26 letters and the terminator. The fill with x makes the string comparison fail if no
  // terminator is written.
  char letters[27];
  std::memset(letters, 'x', sizeof letters);
  int count = -1;
  uint32_t first_four = 0;
  EXPECT_EQ(T_GetDriveLetters(nullptr, 1, letters, &count, &first_four), 0);
  EXPECT_STREQ(letters, "ACD");
  EXPECT_EQ(count, 3);
  // Four bytes are compared, so the terminator after the three letters counts. R is mapped to an
  // existing folder, yet RAM disks are not listed.
  EXPECT_EQ(std::memcmp(&first_four, "ACD", 4), 0);
  EXPECT_EQ(T_FindFloppyDrive(nullptr), 'A');
  plat::unmap_drive('A');
  // E is still mapped as removable here, but without a medium it does not count.
  EXPECT_EQ(T_FindFloppyDrive(nullptr), -1);
  plat::map_drive('B', a.path(), plat::DriveType::removable);
  EXPECT_EQ(T_FindFloppyDrive(nullptr), 'B');
  // The mappings are not tied to this test's objects, so they are removed by hand; A went earlier.
  for (char drive : {'B', 'C', 'D', 'E', 'R'}) plat::unmap_drive(drive);
  count = -1;
  // With no drive mapped and no letter buffer the call returns -1, but it still overwrites the
  // count with 0.
  EXPECT_EQ(T_GetDriveLetters(nullptr, 0, nullptr, &count, nullptr), -1);
  EXPECT_EQ(count, 0);
}
#endif

// The drives are probed without making any of them current: a relative
// path read afterwards still means what it meant before.
TEST(Drives, EnumerationKeepsTheCurrentFolder) {
  const auto before = std::filesystem::current_path();
  char letters[27] = {};
  int count = 0;
  T_GetDriveLetters(nullptr, 0, letters, &count, nullptr);
  T_FindFloppyDrive(nullptr);
  EXPECT_EQ(std::filesystem::current_path(), before);
#ifdef _WIN32
  // Here the real drives of the machine are listed, so the test relies only on C being present.
  EXPECT_NE(std::strchr(letters, 'C'), nullptr) << letters;
  EXPECT_EQ(count, static_cast<int>(std::strlen(letters)));
#endif
}

}  // namespace
