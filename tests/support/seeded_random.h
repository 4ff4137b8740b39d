// Random test inputs that are the same on every run: a fixed-seed generator,
// so that a failing randomised case can be reproduced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "support/vector_file.h"

namespace tk_test {

class SeededRandom {
 public:
  explicit SeededRandom(uint32_t seed) : engine_(seed) {}

  Bytes bytes(std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(engine_());
    return b;
  }
  // A number from low to high, both included.
  std::size_t between(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(engine_);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace tk_test
