// The lock of one set between processes: a lock file in the user's lock
// folder (plat/file_lock.h) named by a digest of the set's lock name, so
// that the set's own folders stay as they were. A process knows which sets
// it holds, so that a read inside its own change does not wait for itself.
#pragma once

#include <chrono>
#include <string>

#include "plat/file_lock.h"

namespace tk::media {

inline constexpr std::chrono::milliseconds kChangeLockWait{30000};
inline constexpr std::chrono::milliseconds kRecoveryLockWait{2000};

class SetLock {
 public:
  SetLock() = default;
  ~SetLock() { release(); }
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;

  // Takes the lock of the set named `name`, waiting up to `wait`. true
  // when held (or when the system has no lock folder, where changes go on
  // unlocked); false when another holder kept it, or when this process
  // holds it already.
  bool acquire(const std::string& name, std::chrono::milliseconds wait);
  void release();

  // Whether this process holds the set's lock now.
  static bool held_here(const std::string& name);

 private:
  std::string name_;
  plat::FileLock file_;
};

}  // namespace tk::media
