// The three generator cores on explicit seeds: how their steps and positions
// advance.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <tuple>

#include "cipher/block64/des.h"
#include "cipher/digest/md5.h"
#include "cipher/random/entropy_pool.h"
#include "cipher/random/hash_chain.h"
#include "cipher/random/x917.h"
#include "plat/bytes.h"
#include "support/vector_file.h"

namespace {

using cipher::random::EntropyPool;
using cipher::random::HashChainGenerator;
using cipher::random::X917Generator;
using tk_test::Bytes;

template <std::size_t N>
std::array<uint8_t, N> seed_bytes(uint8_t first) {
  std::array<uint8_t, N> s;
  for (std::size_t i = 0; i < N; ++i) s[i] = static_cast<uint8_t>(first + 13 * i);
  return s;
}

template <class Generator>
Bytes draw(Generator& g, std::size_t n) {
  Bytes out(n);
  g.generate(out);
  return out;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(HashChainGenerator, SeventeenBytesTakeTwoStepsAndTheNextCallContinues) {
  HashChainGenerator a, b;
  a.seed(seed_bytes<32>(1));
  b.seed(seed_bytes<32>(1));
  const Bytes a17 = draw(a, 17), a16 = draw(a, 16);
  const Bytes b48 = draw(b, 48);
  EXPECT_EQ(a17, Bytes(b48.begin(), b48.begin() + 17));
  EXPECT_EQ(a16, Bytes(b48.begin() + 32, b48.end()));
}

// As first designed, the output block was the new state and the next state
// its MD5, so anyone seeing one output (a nonce) knew every later one.
TEST(HashChainGenerator, AnOutputDoesNotGiveAwayTheNext) {
  HashChainGenerator g;
  g.seed(seed_bytes<32>(7));
  const Bytes first = draw(g, 16), second = draw(g, 16);
  Bytes md5(16);
  MD5_Digest(md5.data(), first.data(), 16);
  EXPECT_NE(second, md5);
  EXPECT_NE(second, first);
}

TEST(HashChainGenerator, SeedDecidesTheStreamAndEmptyDrawsChangeNothing) {
  HashChainGenerator a, b, c;
  a.seed(seed_bytes<32>(1));
  b.seed(seed_bytes<32>(1));
  c.seed(seed_bytes<32>(2));
  EXPECT_TRUE(a.seeded());
  draw(b, 0);
  const Bytes fromA = draw(a, 40);
  EXPECT_EQ(draw(b, 40), fromA);
  EXPECT_NE(draw(c, 40), fromA);
  a.forget();
  EXPECT_FALSE(a.seeded());
}

// The block-cipher generator over bytes, with DES from the ECB mode function:
// I ^= V; I = E1(I); V' = E2(V) ^ I; output V'; then (I, V) = (old V, I)
// unless the step is the call's last.
class X917Model {
 public:
  explicit X917Model(std::span<const uint8_t, 32> seed) {
    DES_SetKey(&k1_, seed.data());
    DES_SetKey(&k2_, seed.data() + 8);
    std::copy(seed.begin() + 16, seed.begin() + 24, i_.begin());
    std::copy(seed.begin() + 24, seed.end(), v_.begin());
  }
  Bytes draw(std::size_t n) {
    Bytes out;
    while (out.size() < n) {
      const std::array<uint8_t, 8> oldV = v_;
      for (std::size_t k = 0; k < 8; ++k) i_[k] ^= v_[k];
      DES_ECBEncrypt(i_.data(), i_.data(), &k1_, 8);
      DES_ECBEncrypt(v_.data(), v_.data(), &k2_, 8);
      for (std::size_t k = 0; k < 8; ++k) v_[k] ^= i_[k];
      const std::size_t take = std::min<std::size_t>(8, n - out.size());
      out.insert(out.end(), v_.begin(), v_.begin() + static_cast<std::ptrdiff_t>(take));
      if (out.size() < n) {
        v_ = i_;
        i_ = oldV;
      }
    }
    return out;
  }

 private:
  DES_KEY_SCHEDULE k1_, k2_;
  std::array<uint8_t, 8> i_, v_;
};

TEST(X917Generator, FollowsTheStepsWithTheLastStepOfEachCallKeepingItsState) {
  const auto seed = seed_bytes<32>(3);
  X917Generator g;
  g.seed(seed);
  X917Model model(seed);
  for (const std::size_t n : {16, 1, 8, 7, 9, 0, 24, 3}) {
    EXPECT_EQ(draw(g, n), model.draw(n)) << n;
  }
}

TEST(X917Generator, CallBoundariesShapeTheStream) {
  const auto seed = seed_bytes<32>(5);
  X917Generator whole, halves, single;
  whole.seed(seed);
  halves.seed(seed);
  single.seed(seed);
  const Bytes w = draw(whole, 16);
  const Bytes h1 = draw(halves, 8);
  const Bytes h = concat(h1, draw(halves, 8));
  EXPECT_EQ(Bytes(w.begin(), w.begin() + 8), Bytes(h.begin(), h.begin() + 8));
  EXPECT_NE(Bytes(w.begin() + 8, w.end()), Bytes(h.begin() + 8, h.end()));
  EXPECT_EQ(draw(single, 1), Bytes(w.begin(), w.begin() + 1));
}

TEST(X917Generator, KeysComeFromTheSeed) {
  auto seed = seed_bytes<32>(9);
  X917Generator a, b;
  a.seed(seed);
  seed[0] ^= 0x02;  // K1 only (a parity bit would change nothing)
  b.seed(seed);
  EXPECT_NE(draw(a, 8), draw(b, 8));
}

// (seeded or drawn, count) steps and the index and fill level after each.
TEST(EntropyPool, PositionsWrapAt1023WhenSeedingAndAtTheFillLevelWhenDrawing) {
  enum Op { kSeed, kDraw };
  struct Step {
    Op op;
    std::size_t n;
    int32_t index, fill;
  };
  const std::vector<Step> cases[] = {
      // Seeding that ends exactly at 1023 continues at 0.
      {{kSeed, 1000, 1000, 1000}, {kSeed, 23, 0, 1023}, {kSeed, 5, 5, 1023}},
      {{kSeed, 1023, 0, 1023}},
      {{kSeed, 3000, 3000 % 1023, 1023}},
      // Drawing wraps at the fill level; ending exactly on it does not wrap.
      {{kSeed, 100, 100, 100},
       {kDraw, 150, 50, 100},
       {kDraw, 50, 100, 100},
       {kSeed, 10, 110, 110},
       {kDraw, 500, (110 + 500) % 110, 110}},
      {{kSeed, 88, 88, 88}, {kDraw, 0, 88, 88}, {kDraw, 1, 1, 88}},
      // An empty seeding moves nothing.
      {{kSeed, 40, 40, 40}, {kSeed, 0, 40, 40}},
  };
  for (const auto& steps : cases) {
    EntropyPool pool;
    for (const Step& s : steps) {
      Bytes bytes(s.n, 0x5a);
      if (s.op == kSeed) {
        pool.seed(bytes);
      } else {
        pool.bytes(bytes);
      }
      EXPECT_EQ(pool.index(), s.index) << (s.op == kSeed ? "seed " : "draw ") << s.n;
      EXPECT_EQ(pool.fill(), s.fill) << (s.op == kSeed ? "seed " : "draw ") << s.n;
    }
  }
}

TEST(EntropyPool, OutputDependsOnSeedBufferContentsAndStirring) {
  const auto seed = seed_bytes<88>(4);
  auto seeded = [&seed](EntropyPool& pool) { pool.seed(seed); };
  EntropyPool a, b, c, d;
  seeded(a);
  seeded(b);
  seeded(c);
  seeded(d);
  EXPECT_TRUE(a.awaiting_first_output());

  Bytes fromA(40), fromB(40), fromC(40, 0xff), fromD(40);
  a.bytes(fromA);
  b.bytes(fromB);
  EXPECT_FALSE(a.awaiting_first_output());
  EXPECT_EQ(fromA, fromB);
  c.bytes(fromC);  // the buffer's earlier contents take part
  EXPECT_NE(fromC, fromA);
  Bytes none;
  d.bytes(none);  // an empty draw still stirs
  d.bytes(fromD);
  EXPECT_NE(fromD, fromA);

  EntropyPool e;
  e.seed(seed_bytes<88>(5));
  Bytes fromE(40);
  e.bytes(fromE);
  EXPECT_NE(fromE, fromA);
  a.bytes(fromB = Bytes(40));
  EXPECT_NE(fromB, fromA) << "consecutive draws differ";
}

TEST(EntropyPool, ADrawFromAnUnseededPoolStaysInside) {
  EntropyPool pool;
  Bytes out(100);
  pool.bytes(out);
  EXPECT_EQ(pool.index(), 0);
  EXPECT_EQ(pool.fill(), 0);
}

}  // namespace
