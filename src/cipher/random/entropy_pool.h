// The entropy pool: 1023 bytes stirred with MD5, to which callers add seed
// material and from which the RSA padding and the big-integer code draw.
//
// Seeding walks the pool from the index, wrapping at 1023; output walks it
// wrapping at the fill level (the bytes ever seeded). Positions are wrapped
// before every read and write, so no sequence of calls leaves the pool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cipher::random {

class EntropyPool {
 public:
  static constexpr int32_t kPoolSize = 1023;
  // What the owner seeds before the first output.
  static constexpr std::size_t kFirstSeedSize = 88;

  EntropyPool() = default;
  ~EntropyPool() { forget(); }
  EntropyPool(const EntropyPool&) = delete;
  EntropyPool& operator=(const EntropyPool&) = delete;

  // For each chunk of up to 16 bytes: md = MD5(md, the pool bytes at the
  // chunk's place, the chunk); the pool bytes ^= md. Empty input: nothing.
  void seed(std::span<const uint8_t> material);
  // For each chunk of up to 8 bytes: md = MD5(md[8..15], the chunk's bytes
  // as `out` holds them before, the pool bytes at the chunk's place); the
  // pool bytes ^= md[0..], the output is md[8..]. Then md = MD5(counter, md)
  // and the counter advances, also for an empty output.
  void bytes(std::span<uint8_t> out);

  // True until the first output.
  bool awaiting_first_output() const { return firstOutput_; }
  int32_t index() const { return index_; }
  int32_t fill() const { return fill_; }
  // Wipes everything; the pool is as new.
  void forget();

 private:
  std::array<uint8_t, kPoolSize> pool_{};
  std::array<uint8_t, 16> md_{};
  int32_t fill_ = 0;   // bytes of the pool ever seeded, at most kPoolSize
  int32_t index_ = 0;  // where the next seeding or output starts
  uint32_t counter_ = 0;
  bool firstOutput_ = true;
};

}  // namespace cipher::random

// The entropy pool under the name of its record.
using RNG_POOL = cipher::random::EntropyPool;
