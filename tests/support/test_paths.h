// Where tests find their data, and scratch folders that clean up after
// themselves, in the build that runs them (native or under Wine).
#pragma once

#include <string>

namespace tk_test {

// A host path as the program under test must spell it: unchanged on POSIX,
// "Z:\..." under Wine, whose drive Z: is the host's root.
std::string native_path(const std::string& host_path);

// The published test vectors (tests/vectors) and the small fixtures
// (tests/data), as native paths; `relative` uses "/".
std::string vector_path(const std::string& relative);
std::string data_path(const std::string& relative);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder as a native path, without a trailing separator.
  const std::string& path() const { return path_; }
  // A native path of a name inside the folder.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace tk_test
