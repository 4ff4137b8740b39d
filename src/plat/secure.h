// Handling of secrets: wiping that the optimiser cannot remove, and
// comparison whose time does not depend on where two values differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plat {

// Overwrites n bytes with zeros; never elided, even just before a free.
void secure_wipe(void* p, std::size_t n) noexcept;

// True when both spans have the same length and the same bytes. The length
// check comes first and is not secret; the bytes are compared in time that
// depends only on the length.
bool ct_equal(std::span<const uint8_t> a, std::span<const uint8_t> b) noexcept;

// Wipes a buffer when the scope ends, whatever path leaves it.
class WipeOnExit {
 public:
  WipeOnExit(void* p, std::size_t n) noexcept : p_(p), n_(n) {}
  ~WipeOnExit() { secure_wipe(p_, n_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* p_;
  std::size_t n_;
};

}  // namespace plat
