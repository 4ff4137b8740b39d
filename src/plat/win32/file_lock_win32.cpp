#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>

#include "plat/file.h"
#include "plat/file_lock.h"

namespace plat {

namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(2);
constexpr auto kLongestPause = std::chrono::milliseconds(50);

bool lock_once(HANDLE h, bool& busy) {
  OVERLAPPED at{};
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  const DWORD err = GetLastError();
  busy = err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING;
  return false;
}

}  // namespace

LockStatus FileLock::acquire(std::string_view path, std::chrono::milliseconds wait, FileLock& out) {
  out.release();
  if (path.empty()) return LockStatus::failed;
  // Every holder shares the file; the lock on its first byte is what
  // excludes, and it goes with the handle.
  const HANDLE h = CreateFileA(std::string(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LockStatus::failed;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = kFirstPause;
  bool busy = false;
  while (!lock_once(h, busy)) {
    if (!busy) {
      CloseHandle(h);
      return LockStatus::failed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      CloseHandle(h);
      return LockStatus::busy;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPause));
  }
  out.handle_ = reinterpret_cast<intptr_t>(h);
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
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // drops the lock
  handle_ = -1;
}

std::string lock_dir() {
  char buf[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0 || n > MAX_PATH) return {};
  std::string dir(buf, n);
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  dir += "TravoLocks";
  return make_dir(dir) ? dir : std::string();
}

}  // namespace plat
