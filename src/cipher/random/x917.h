// The block-cipher generator, in the manner of ANSI X9.17: two DES keys and
// a 16-byte state (I and V, two words each). Keys and state all come from
// the seed, so nothing about the generator is fixed in the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/block64/des.h"

namespace cipher::random {

class X917Generator {
 public:
  // K1 (8 bytes), K2 (8), I (8), V (8); the words read least significant
  // byte first.
  static constexpr std::size_t kSeedSize = 32;

  X917Generator() = default;
  ~X917Generator() { forget(); }
  X917Generator(const X917Generator&) = delete;
  X917Generator& operator=(const X917Generator&) = delete;

  void seed(std::span<const uint8_t, kSeedSize> material);
  bool seeded() const { return seeded_; }
  // In 8-byte steps: I ^= V; I = DES_K1(I); V = DES_K2(V) ^ I; the output
  // block is V (each word least significant byte first). Every step but the
  // call's last then sets I to the V it started with and V to the I made by
  // DES; the last step (1 to 8 bytes) keeps I and V as they are.
  void generate(std::span<uint8_t> out);
  void forget();

 private:
  DES_KEY_SCHEDULE k1_{};
  DES_KEY_SCHEDULE k2_{};
  uint32_t i_[2] = {};
  uint32_t v_[2] = {};
  bool seeded_ = false;
};

}  // namespace cipher::random
