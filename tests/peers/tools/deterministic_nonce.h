// Nonces drawn from a seed instead of the random generators, so that the
// test PKI's KCDSA and EC-KCDSA signatures come out the same on every run
// of its generator. Only the fixture tool links this.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pki_tool {

// While alive, every draw from [1, n - 1] of the public-key library takes
// the next value of a stream that SHA-256 derives from the seed bytes
// (rejection sampling: the same seed gives the same values).
class SeededNonces {
 public:
  explicit SeededNonces(std::span<const uint8_t> seed);
  ~SeededNonces();
  SeededNonces(const SeededNonces&) = delete;
  SeededNonces& operator=(const SeededNonces&) = delete;
};

}  // namespace pki_tool
