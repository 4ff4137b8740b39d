#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "storage/media/set_lock_internal.h"

namespace tk::media {

namespace {

std::mutex& held_mutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& held() {
  static std::set<std::string> names;
  return names;
}

// A short, stable file name for a lock name (FNV-1a, 64 bits): names that
// happen to share it only wait for each other.
std::string lock_file_name(const std::string& name) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char c : name) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char out[40];
  std::snprintf(out, sizeof out, "set-%016llx.lock", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

bool SetLock::acquire(const std::string& name, std::chrono::milliseconds wait) {
  release();
  {
    const std::lock_guard<std::mutex> guard(held_mutex());
    if (!held().insert(name).second) return false;
  }
  name_ = name;
  const std::string dir = plat::lock_dir();
  if (dir.empty()) return true;
  // A lock file that cannot be made at all leaves the change unlocked
  // rather than impossible.
  if (plat::FileLock::acquire(dir + "\\" + lock_file_name(name), wait, file_) !=
      plat::LockStatus::busy)
    return true;
  release();
  return false;
}

void SetLock::release() {
  file_.release();
  if (name_.empty()) return;
  const std::lock_guard<std::mutex> guard(held_mutex());
  held().erase(name_);
  name_.clear();
}

bool SetLock::held_here(const std::string& name) {
  const std::lock_guard<std::mutex> guard(held_mutex());
  return held().count(name) != 0;
}

}  // namespace tk::media
