#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "plat/file_lock.h"
#include "plat/path.h"

namespace plat {

namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(2);
constexpr auto kLongestPause = std::chrono::milliseconds(50);

// A folder of this user's alone: an existing one must be a real folder
// (not a link) that the user owns and nobody else may enter.
bool private_dir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

LockStatus FileLock::acquire(std::string_view path, std::chrono::milliseconds wait, FileLock& out) {
  out.release();
  const auto host = host_path(path);
  if (!host) return LockStatus::failed;
  const int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockStatus::failed;
  // flock locks belong to the open file, so a second open in this process
  // waits like any other process would.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = kFirstPause;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(fd);
      return LockStatus::failed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return LockStatus::busy;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPause));
  }
  out.handle_ = fd;
  return LockStatus::ok;
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

void FileLock::release() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));  // drops the lock
  handle_ = -1;
}

std::string lock_dir() {
  if (const char* dir = std::getenv("TK_LOCK_DIR"); dir != nullptr && *dir != '\0')
    return private_dir(dir) ? std::string(dir) : std::string();
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  const std::string dir = base + "/travo-locks-" + std::to_string(::geteuid());
  return private_dir(dir) ? dir : std::string();
}

}  // namespace plat
