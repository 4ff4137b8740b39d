// Exclusive locks between processes on a lock file: the system lock of an
// open file (flock on POSIX, LockFileEx on Windows), which the system drops
// when the holder closes the file or dies, so a killed process never leaves
// a lock behind. Two holders in one process exclude each other as well.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class LockStatus {
  ok,
  busy,    // another holder kept it for the whole wait
  failed,  // the lock file cannot be opened or locked
};

class FileLock {
 public:
  // Opens (creating when needed) the file at path and takes its lock,
  // waiting up to `wait` for another holder to let go.
  static LockStatus acquire(std::string_view path, std::chrono::milliseconds wait, FileLock& out);

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return handle_ != -1; }
  void release();

 private:
  intptr_t handle_ = -1;
};

// The folder of the current user's lock files (created when missing): the
// system's temporary folder on Windows; on POSIX the folder named by
// TK_LOCK_DIR, else a folder of the user's own below TMPDIR or /tmp (owned
// by the user, mode 0700, never a link). Empty when there is none.
std::string lock_dir();

}  // namespace plat
