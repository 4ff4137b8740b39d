/*
 * Builds the paths that tests use, from folders named by environment variables, and makes scratch
 * folders. Relative names are written with "/" and pass through join(), which puts in the
 * platform's separator.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace tk_test {

namespace {

std::string from_env(const char* var) {
  const char* v = std::getenv(var);
  // An empty variable counts as unset; otherwise paths would start at the root.
  if (v == nullptr || *v == '\0') throw std::runtime_error(std::string(var) + " is not set");
  return v;
}

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

std::string join(std::string base, const std::string& relative) {
  for (char c : relative) base += (c == '/') ? kSep : c;
  return base;
}

}  // namespace

std::string native_path(const std::string& host_path) {
#ifdef _WIN32
  // "/srv/v" becomes "Z:\srv\v".
  if (!host_path.empty() && host_path[0] == '/') return join("Z:", host_path);
#endif
  return host_path;
}

std::string vector_path(const std::string& relative) {
  return join(native_path(from_env("TK_VECTOR_DIR")) + kSep, relative);
}

std::string data_path(const std::string& relative) {
  return join(native_path(from_env("TK_TEST_DATA_DIR")) + kSep, relative);
}

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("tk-test-" + std::to_string(rd()) + std::to_string(rd()));
    // False means that the name already exists, so another is tried; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      while (!path_.empty() && (path_.back() == '/' || path_.back() == '\\')) path_.pop_back();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // With an error code, remove_all() reports failure without throwing out of the destructor; what
  // it could not remove stays behind.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return join(path_ + kSep, name); }

}  // namespace tk_test
