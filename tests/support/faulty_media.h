// A file medium and a registry store that fail, or stop, at their n-th
// change, for the tests that drive an operation through every fault point
// in turn. Every call that changes the medium (a file written, renamed,
// removed or overwritten; a registry value set or removed, a key removed)
// is counted; the n-th one, by the mode:
//   fail_once   fails without effect, and later ones work (a file held
//               open for a moment);
//   fail_from   fails without effect, and so does every later one (a full
//               disk, a medium pulled out, a read-only medium);
//   stop        like fail_from: from the disk's side the same as a process
//               killed before that call;
//   torn        a file write puts half its bytes on the disk, then
//               everything stops (a kill in the middle of a write);
//   kill        (forked children only) the process ends on the spot
//               before the call; kill_after ends it right after.
// The rounds of one shredding (one file overwritten again and again) are
// one change. Reads always work. Installing one replaces the media's calls
// until it goes.
#pragma once


#include <cstdlib>
#include <string>
#include <vector>

#include "storage/media/media_ops.h"

namespace tk_test {

class FaultyMedia {
 public:
  enum class Mode { count, fail_once, fail_from, stop, torn, kill, kill_after };

  explicit FaultyMedia(Mode mode = Mode::count, int at = 0) : mode_(mode), at_(at) {
    current() = this;
    tk::media::set_file_ops(&kFiles);
    tk::media::set_registry_ops(&kRegistry);
  }
  ~FaultyMedia() {
    tk::media::set_file_ops(nullptr);
    tk::media::set_registry_ops(nullptr);
    current() = nullptr;
  }
  FaultyMedia(const FaultyMedia&) = delete;
  FaultyMedia& operator=(const FaultyMedia&) = delete;

  // Changes asked for so far (the failed ones too), and whether the n-th
  // (from 1) wrote file bytes: where a torn write can happen.
  int changes() const { return seen_; }
  bool writes_at(int n) const {
    return n >= 1 && n <= static_cast<int>(writes_.size()) && writes_[n - 1];
  }
  // Whether the fault point was reached.
  bool tripped() const { return seen_ >= at_ && at_ > 0; }

  static const char* name(Mode m) {
    switch (m) {
      case Mode::count: return "count";
      case Mode::fail_once: return "fail_once";
      case Mode::fail_from: return "fail_from";
      case Mode::stop: return "stop";
      case Mode::torn: return "torn";
      case Mode::kill: return "kill";
      case Mode::kill_after: return "kill_after";
    }
    return "?";
  }

 private:
  enum class Verdict { go, fail, half };

  static FaultyMedia*& current() {
    static FaultyMedia* installed = nullptr;
    return installed;
  }

  // The fate of the next change; a further round of the overwrite before
  // (same path) shares its fate, once the fault point has passed.
  static Verdict next(bool writes = false, std::string_view overwritten = {}) {
    FaultyMedia& m = *current();
    const bool again = !overwritten.empty() && overwritten == m.lastOverwrite_;
    m.lastOverwrite_ = std::string(overwritten);
    if (again) {
      const bool failing = m.at_ > 0 && m.seen_ >= m.at_ &&
                           (m.mode_ == Mode::fail_from || m.mode_ == Mode::stop ||
                            m.mode_ == Mode::torn);
      return failing ? Verdict::fail : Verdict::go;
    }
    const int n = ++m.seen_;
    m.writes_.push_back(writes);
    if (m.at_ <= 0 || n < m.at_) return Verdict::go;
    switch (m.mode_) {
      case Mode::count:
        return Verdict::go;
      case Mode::fail_once:
        return n == m.at_ ? Verdict::fail : Verdict::go;
      case Mode::fail_from:
      case Mode::stop:
        return Verdict::fail;
      case Mode::torn:
        return n == m.at_ ? Verdict::half : Verdict::fail;
      case Mode::kill:
        std::_Exit(0);
      case Mode::kill_after:
        if (n == m.at_) m.exitAfter_ = true;
        return Verdict::go;
    }
    return Verdict::go;
  }

  template <class R>
  static R after(R result) {
    if (current()->exitAfter_) std::_Exit(0);
    return result;
  }

  static const tk::media::FileOps& sys() { return tk::media::system_file_ops(); }
  static const tk::media::RegistryOps& reg() { return tk::media::system_registry_ops(); }

  static plat::FileStatus write_new(std::string_view path, std::span<const uint8_t> data) {
    switch (next(true)) {
      case Verdict::fail:
        return plat::FileStatus::write_failed;
      case Verdict::half:
        sys().write_new(path, data.first(data.size() / 2));
        return plat::FileStatus::write_failed;
      case Verdict::go:
        break;
    }
    return after(sys().write_new(path, data));
  }
  static bool rename(std::string_view from, std::string_view to) {
    return next() == Verdict::go && after(sys().rename(from, to));
  }
  static bool remove(std::string_view path) {
    return next() == Verdict::go && after(sys().remove(path));
  }
  static plat::FileStatus overwrite(std::string_view path, std::span<const uint8_t> data) {
    switch (next(true, path)) {
      case Verdict::fail:
        return plat::FileStatus::write_failed;
      case Verdict::half:
        sys().overwrite(path, data.first(data.size() / 2));
        return plat::FileStatus::write_failed;
      case Verdict::go:
        break;
    }
    return after(sys().overwrite(path, data));
  }

  static plat::RegStatus set(std::string_view key, std::string_view name, std::string_view text) {
    switch (next()) {
      case Verdict::fail:
        return plat::RegStatus::failed;
      case Verdict::half:  // a value is set whole or not at all
        return plat::RegStatus::failed;
      case Verdict::go:
        break;
    }
    return after(reg().set(key, name, text));
  }
  static plat::RegStatus remove_value(std::string_view key, std::string_view name) {
    return next() == Verdict::go ? after(reg().remove(key, name)) : plat::RegStatus::failed;
  }
  static plat::RegStatus remove_key(std::string_view key) {
    return next() == Verdict::go ? after(reg().remove_key(key)) : plat::RegStatus::failed;
  }

  static inline const tk::media::FileOps kFiles = {
      [](std::string_view p, std::vector<uint8_t>& out) { return sys().read(p, out); },
      [](std::string_view p) { return sys().exists(p); },
      [](std::string_view p, std::vector<plat::DirEntry>& out) { return sys().list(p, out); },
      write_new,
      rename,
      remove,
      overwrite,
  };
  static inline const tk::media::RegistryOps kRegistry = {
      [](std::string_view k, std::string_view n, std::string& t) { return reg().get(k, n, t); },
      [](std::string_view k, std::vector<std::string>& out) { return reg().names(k, out); },
      set,
      remove_value,
      remove_key,
  };

  Mode mode_;
  int at_;
  int seen_ = 0;
  std::vector<bool> writes_;
  std::string lastOverwrite_;
  bool exitAfter_ = false;
};

}  // namespace tk_test
