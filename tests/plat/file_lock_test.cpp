// Locks between processes on a lock file: one holder at a time (two in one
// process exclude each other too), waits that end, and a lock that its
// holder's death gives back.
#include "plat/file_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>

#include "plat/file.h"
#include "support/test_paths.h"

namespace {

using namespace std::chrono_literals;

TEST(FileLock, OneHolderAtATime) {
  tk_test::TempDir dir;
  const std::string path = dir.file("set.lock");
  plat::FileLock first, second;
  ASSERT_EQ(plat::FileLock::acquire(path, 0ms, first), plat::LockStatus::ok);
  EXPECT_TRUE(first.held());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::FileLock::acquire(path, 200ms, second), plat::LockStatus::busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << "it waited";
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_EQ(plat::FileLock::acquire(path, 0ms, second), plat::LockStatus::ok);
  // Moved, the lock stays held.
  plat::FileLock moved = std::move(second);
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(plat::FileLock::acquire(path, 0ms, first), plat::LockStatus::busy);
  EXPECT_EQ(plat::FileLock::acquire(dir.file("no\\such\\folder\\x.lock"), 0ms, first),
            plat::LockStatus::failed);
}

TEST(FileLock, TheUsersLockFolderExists) {
  const std::string dir = plat::lock_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(plat::dir_exists(dir));
}

#ifndef _WIN32
TEST(FileLock, AHoldersDeathGivesTheLockBack) {
  tk_test::TempDir dir;
  const std::string path = dir.file("set.lock");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::FileLock held;
    const bool ok = plat::FileLock::acquire(path, 0ms, held) == plat::LockStatus::ok;
    (void)!write(ready[1], ok ? "y" : "n", 1);
    pause();  // until killed, the lock held
    std::_Exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  plat::FileLock mine;
  EXPECT_EQ(plat::FileLock::acquire(path, 100ms, mine), plat::LockStatus::busy);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(plat::FileLock::acquire(path, 1000ms, mine), plat::LockStatus::ok);
  close(ready[0]);
  close(ready[1]);
}
#endif

}  // namespace
