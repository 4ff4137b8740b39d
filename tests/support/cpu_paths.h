// Running a test once per code path of the processor: with every fast path
// it has, and with the portable code alone (the reference). On a processor
// with no fast path, or in a build without them, there is one path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plat/cpu.h"

namespace tk_test {

struct CpuPath {
  std::string name;
  uint32_t features;  // what the fast paths may use on this path
};

inline std::vector<CpuPath> cpu_paths() {
  std::vector<CpuPath> paths;
  if (plat::cpu_detected() != 0) paths.push_back({"fast paths", ~0u});
  paths.push_back({"portable", 0});
  return paths;
}

// Limits the fast paths for the scope's life.
class ScopedCpuLimit {
 public:
  explicit ScopedCpuLimit(uint32_t features) : before_(plat::cpu_limit(features)) {}
  ~ScopedCpuLimit() { plat::cpu_limit(before_); }
  ScopedCpuLimit(const ScopedCpuLimit&) = delete;
  ScopedCpuLimit& operator=(const ScopedCpuLimit&) = delete;

 private:
  uint32_t before_;
};

// body() once per path, each failure traced to its path.
template <class Body>
void on_every_cpu_path(Body&& body) {
  for (const CpuPath& path : cpu_paths()) {
    SCOPED_TRACE("cpu: " + path.name);
    const ScopedCpuLimit limit(path.features);
    body();
  }
}

}  // namespace tk_test
