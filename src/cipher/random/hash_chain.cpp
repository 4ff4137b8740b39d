/*
 * Produces pseudo-random bytes from a 16-byte MD5 state that moves forward before each output
 * block. Seeding replaces the state outright, and generate does not check that it has happened, so
 * the caller must seed first and serialize access.
 */
#include "cipher/random/hash_chain.h"

#include <algorithm>
#include <cstring>

#include "cipher/digest/md5.h"
#include "plat/secure.h"

namespace cipher::random {

namespace {

constexpr uint8_t kAdvancePrefix = 0x00;
constexpr uint8_t kOutputPrefix = 0x01;

void prefixed_md5(uint8_t out[MD5_DIGEST_SIZE], uint8_t prefix, std::span<const uint8_t> data) {
  MD5_CTX md5;
  plat::WipeOnExit wipe(&md5, sizeof md5);
  MD5_Init(&md5);
  MD5_Update(&md5, &prefix, 1);
  MD5_Update(&md5, data.data(), static_cast<uint32_t>(data.size()));
  MD5_Final(&md5, out);
}

}  // namespace

void HashChainGenerator::seed(std::span<const uint8_t, kSeedSize> material) {
  MD5_Digest(state_.data(), material.data(), static_cast<uint32_t>(material.size()));
  seeded_ = true;
}

void HashChainGenerator::generate(std::span<uint8_t> out) {
  std::array<uint8_t, MD5_DIGEST_SIZE> block;
  plat::WipeOnExit wipe(block.data(), block.size());
  while (!out.empty()) {
    // Input and output are the same array, which works because the old state is fully absorbed
    // before MD5_Final writes.
    prefixed_md5(state_.data(), kAdvancePrefix, state_);
    prefixed_md5(block.data(), kOutputPrefix, state_);
    // A request for 20 bytes advances the state twice and drops 12 bytes of the second block, so
    // two calls for 8 bytes differ from one call for 16.
    const std::size_t n = std::min(out.size(), block.size());
    std::memcpy(out.data(), block.data(), n);
    out = out.subspan(n);
  }
}

void HashChainGenerator::forget() {
  plat::secure_wipe(state_.data(), state_.size());
  seeded_ = false;
}

}  // namespace cipher::random
