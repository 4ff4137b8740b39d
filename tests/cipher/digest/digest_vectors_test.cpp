// The published vectors of every digest, run through every path of each
// core (and, for the cores with processor-specific code, both with it and
// with the portable code): the one-shot, one update, updates in pieces that start, fill and
// straddle blocks, input at odd addresses, and a state forked by copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "digest_algorithms.h"
#include "support/cpu_paths.h"
#include "support/vector_file.h"

namespace digest_test {
namespace {

using tk_test::to_hex;

std::string hex_of(std::span<const uint8_t> bytes) { return to_hex(bytes); }

void check_one_shot(const DigestAlgorithm& alg, std::span<const uint8_t> msg,
                    const Bytes& expected) {
  constexpr uint8_t kCanary = 0xa5;
  Bytes out(alg.digestSize + 16, kCanary);
  EXPECT_EQ(alg.oneShot(out.data(), msg.data(), static_cast<uint32_t>(msg.size())), alg.digestSize)
      << "reported length";
  EXPECT_EQ(hex_of(std::span(out).first(alg.digestSize)), hex_of(expected)) << "one-shot";
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(alg.digestSize), out.end(),
                          [](uint8_t b) { return b == kCanary; }))
      << "one-shot wrote past the digest";
}

void check_message(const DigestAlgorithm& alg, const Bytes& msg, const Bytes& expected) {
  const std::string want = hex_of(expected);
  check_one_shot(alg, msg, expected);
  EXPECT_EQ(hex_of(hash_whole(alg, msg)), want) << "one update";

  const std::size_t b = alg.blockSize;
  const std::vector<std::vector<std::size_t>> patterns = {
      {1}, {5, 20}, {b - 1}, {b}, {b + 1}, {b - 1, 2 * b + 1, 3}, {3, 4 * b}};
  for (const auto& pieces : patterns) {
    EXPECT_EQ(hex_of(hash_in_pieces(alg, msg, pieces)), want)
        << "pieces of " << testing::PrintToString(pieces);
  }

  // The cores read whole blocks straight from the caller's buffer; the
  // result must not depend on the buffer's alignment.
  for (std::size_t offset = 1; offset < 4; ++offset) {
    Bytes shifted(offset + msg.size());
    std::copy(msg.begin(), msg.end(), shifted.begin() + static_cast<std::ptrdiff_t>(offset));
    const auto view = std::span<const uint8_t>(shifted).subspan(offset);
    EXPECT_EQ(hex_of(hash_whole(alg, view)), want) << "at offset " << offset;
    const std::size_t pieces[] = {3, b};
    EXPECT_EQ(hex_of(hash_in_pieces(alg, view, pieces)), want) << "pieces at offset " << offset;
  }

  // A copied state continues on its own: the original taking other bytes
  // must not disturb it.
  const std::size_t half = msg.size() / 2;
  auto original = alg.start();
  original->update(msg.data(), static_cast<uint32_t>(half));
  auto copy = original->fork();
  const uint8_t other[] = {1, 2, 3};
  original->update(other, sizeof other);
  copy->update(msg.data() + half, static_cast<uint32_t>(msg.size() - half));
  EXPECT_EQ(hex_of(copy->final()), want) << "forked state";
}

// Streams the unit repeated, in chunks of 1,000 units plus one byte so that
// most updates start inside a block.
void check_repeated(const DigestAlgorithm& alg, const Bytes& unit, uint64_t repeat,
                    const Bytes& expected) {
  Bytes chunk;
  for (int i = 0; i < 1001; ++i) chunk.insert(chunk.end(), unit.begin(), unit.end());
  const uint64_t total = unit.size() * repeat;
  const std::size_t step = 1000 * unit.size() + 1;
  auto hasher = alg.start();
  std::size_t phase = 0;  // where in the unit the next chunk starts
  for (uint64_t done = 0; done < total;) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(step, total - done));
    hasher->update(chunk.data() + phase, static_cast<uint32_t>(n));
    done += n;
    phase = (phase + n) % unit.size();
  }
  EXPECT_EQ(hex_of(hasher->final()), hex_of(expected)) << "streamed";
}

// The SHAVS Monte Carlo loop up to its first checkpoint: 1,000 digests,
// each over the previous three.
void check_monte_carlo(const DigestAlgorithm& alg, const Bytes& seed, const Bytes& expected) {
  std::array<Bytes, 3> last = {seed, seed, seed};
  for (int i = 0; i < 1000; ++i) {
    Bytes msg;
    for (const Bytes& md : last) msg.insert(msg.end(), md.begin(), md.end());
    Bytes md(alg.digestSize);
    alg.oneShot(md.data(), msg.data(), static_cast<uint32_t>(msg.size()));
    last = {last[1], last[2], md};
  }
  EXPECT_EQ(hex_of(last[2]), hex_of(expected)) << "Monte Carlo checkpoint";
}

class DigestVectors : public testing::TestWithParam<const DigestAlgorithm*> {};

TEST_P(DigestVectors, PublishedDigestsOnEveryPath) {
  const DigestAlgorithm& alg = *GetParam();
  const auto cases = tk_test::load_vectors("hashes/" + alg.name + ".txt");
  ASSERT_FALSE(cases.empty());
  tk_test::on_every_cpu_path([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.where());
      const Bytes expected = c.bytes("Digest");
      ASSERT_EQ(expected.size(), alg.digestSize);
      if (c.has("Seed")) {
        check_monte_carlo(alg, c.bytes("Seed"), expected);
      } else if (c.has("Repeat")) {
        check_repeated(alg, c.bytes("Msg"), c.number("Repeat"), expected);
      } else {
        check_message(alg, c.bytes("Msg"), expected);
      }
    }
  });
}

std::vector<const DigestAlgorithm*> algorithm_pointers() {
  std::vector<const DigestAlgorithm*> out;
  for (const auto& alg : all_algorithms()) out.push_back(&alg);
  return out;
}

INSTANTIATE_TEST_SUITE_P(All, DigestVectors, testing::ValuesIn(algorithm_pointers()),
                         [](const auto& p) { return p.param->name; });

}  // namespace
}  // namespace digest_test
