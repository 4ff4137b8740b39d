// Deterministic seeds for the cipher library's random generators. Only test
// programs link this; the library itself offers no way to change its seed
// source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tk_test {

// While alive, every generator seeds from a fixed stream chosen by `label`
// instead of the operating system, every generator starts unseeded, and the
// clock stands still (the random integers stir the time into the pool), so
// the same label gives the same outputs. The destructor restores the
// operating system and the clock, and again forgets every generator's
// state.
class ScopedSeedSource {
 public:
  explicit ScopedSeedSource(uint64_t label);
  ~ScopedSeedSource();
  ScopedSeedSource(const ScopedSeedSource&) = delete;
  ScopedSeedSource& operator=(const ScopedSeedSource&) = delete;

  // Bytes the generators have drawn from this source.
  std::size_t drawn() const;
};

// While alive, the seed source refuses, as an operating system might.
class RefusingSeedSource {
 public:
  RefusingSeedSource();
  ~RefusingSeedSource();
  RefusingSeedSource(const RefusingSeedSource&) = delete;
  RefusingSeedSource& operator=(const RefusingSeedSource&) = delete;
};

}  // namespace tk_test
