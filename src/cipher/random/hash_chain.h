// The hash-chain generator: a 16-byte state advanced with MD5 for every 16
// output bytes. Each output block is a digest of the new state under a
// prefix of its own, never the state itself, so an output (a nonce sent to a
// peer) tells nothing of the outputs that follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cipher::random {

class HashChainGenerator {
 public:
  static constexpr std::size_t kSeedSize = 32;

  HashChainGenerator() = default;
  ~HashChainGenerator() { forget(); }
  HashChainGenerator(const HashChainGenerator&) = delete;
  HashChainGenerator& operator=(const HashChainGenerator&) = delete;

  // state = MD5(seed material).
  void seed(std::span<const uint8_t, kSeedSize> material);
  bool seeded() const { return seeded_; }
  // For every 16 bytes (the last block possibly shorter):
  // state = MD5(0x00 || state), block = MD5(0x01 || state).
  void generate(std::span<uint8_t> out);
  // Wipes the state; the generator is unseeded again.
  void forget();

 private:
  std::array<uint8_t, 16> state_{};
  bool seeded_ = false;
};

}  // namespace cipher::random
