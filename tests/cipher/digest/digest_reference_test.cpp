// Differential tests against OpenSSL and Crypto++: random messages of every
// length up to three blocks and one bulk message, each given to the core in
// random pieces at a random alignment. HAS-160 has no implementation here
// to compare with; its published vectors are its only reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cipher/digest/sha1_hmac.h"
#include "digest_algorithms.h"
#include "reference_digests.h"
#include "support/vector_file.h"

namespace digest_test {
namespace {

using tk_test::to_hex;

class Random {
 public:
  Random() : seed_(std::random_device{}()), rng_(seed_) {}
  uint64_t seed() const { return seed_; }
  std::size_t below(std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_));
  }
  Bytes bytes(std::size_t n) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng_());
    return b;
  }
  // Sizes that add up to total; zero-length pieces included now and then.
  std::vector<std::size_t> pieces(std::size_t total, std::size_t largest) {
    std::vector<std::size_t> out;
    for (std::size_t left = total; left != 0;) {
      const std::size_t n = std::min(left, below(largest + 1));
      out.push_back(n);
      left -= n;
    }
    out.push_back(0);
    return out;
  }

 private:
  uint64_t seed_;
  std::mt19937_64 rng_;
};

// msg copied to a random offset, so that blocks read straight from the
// caller's buffer are at every alignment.
struct Placed {
  Bytes storage;
  std::span<const uint8_t> msg;
};
Placed place(Random& random, const Bytes& msg) {
  const std::size_t offset = random.below(8);
  Placed p{Bytes(offset + msg.size()), {}};
  std::copy(msg.begin(), msg.end(), p.storage.begin() + static_cast<std::ptrdiff_t>(offset));
  p.msg = std::span<const uint8_t>(p.storage).subspan(offset);
  return p;
}

class DigestReference : public testing::TestWithParam<const DigestAlgorithm*> {};

void expect_same(const DigestAlgorithm& alg, Random& random, const Bytes& msg,
                 std::size_t largest) {
  const std::string want = to_hex(reference::digest(alg.name, msg));
  const Placed placed = place(random, msg);
  const auto pieces = random.pieces(msg.size(), largest);
  EXPECT_EQ(to_hex(hash_in_pieces(alg, placed.msg, pieces)), want)
      << msg.size() << " bytes in pieces " << testing::PrintToString(pieces);
  Bytes out(alg.digestSize);
  alg.oneShot(out.data(), placed.msg.data(), static_cast<uint32_t>(msg.size()));
  EXPECT_EQ(to_hex(out), want) << msg.size() << " bytes, one-shot";
}

TEST_P(DigestReference, RandomMessagesInRandomPieces) {
  const DigestAlgorithm& alg = *GetParam();
  Random random;
  SCOPED_TRACE("seed " + std::to_string(random.seed()));
  for (std::size_t length = 0; length <= 3 * alg.blockSize; ++length) {
    expect_same(alg, random, random.bytes(length), 2 * alg.blockSize);
    if (HasFailure()) return;
  }
  // Bulk: long runs of whole blocks between odd pieces.
  const std::size_t bulk = 4096 * alg.blockSize + random.below(alg.blockSize);
  expect_same(alg, random, random.bytes(bulk), bulk / 3);
}

std::vector<const DigestAlgorithm*> compared_algorithms() {
  std::vector<const DigestAlgorithm*> out;
  for (const auto& alg : all_algorithms()) {
    if (alg.name != "has160") out.push_back(&alg);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(All, DigestReference, testing::ValuesIn(compared_algorithms()),
                         [](const auto& p) { return p.param->name; });

TEST(Sha1HmacReference, RandomKeysAndMessages) {
  Random random;
  SCOPED_TRACE("seed " + std::to_string(random.seed()));
  for (std::size_t keyLength : {0u, 1u, 20u, 63u, 64u, 65u, 100u, 200u}) {
    const Bytes key = random.bytes(keyLength);
    const Bytes msg = random.bytes(random.below(200));
    SHA1_HMAC_CTX ctx;
    SHA1_HMACInit(&ctx, key.data(), static_cast<int32_t>(key.size()));
    for (std::size_t at = 0, n = 0; at < msg.size(); at += n) {
      n = std::min(msg.size() - at, random.below(80));
      SHA1_HMACUpdate(&ctx, msg.data() + at, static_cast<int32_t>(n));
    }
    Bytes out(SHA1_DIGEST_SIZE);
    SHA1_HMACFinal(&ctx, out.data());
    EXPECT_EQ(to_hex(out), to_hex(reference::hmac_sha1(key, msg))) << keyLength << "-byte key";
  }
}

}  // namespace
}  // namespace digest_test
