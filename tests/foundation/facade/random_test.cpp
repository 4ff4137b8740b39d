// T_GenerateRandom: sizes from none to the limit, both generators, and the
// requests it refuses.
#include <gtest/gtest.h>

#include "facade_calls.h"
#include "foundation/facade/random.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

// raw holds the descriptor itself, for the tests that ask whether Data was set at all, which the
// copied bytes cannot show.
struct Drawn {
  int rc;
  Bytes bytes;
  CSSM_DATA raw;
};

Drawn draw(T_CONTEXT* ctx, int kind, uint32_t length) {
  CSSM_DATA out{};
  const int rc = T_GenerateRandom(ctx, kind, length, &out);
  // Copied before take() gets out, so the pointer and length are those T_GenerateRandom left.
  const CSSM_DATA raw = out;
  return {rc, take(out), raw};
}

TEST(Random, EveryLengthUpToTheLimitFromBothGenerators) {
  auto ctx = tk_test::open_context();
  for (int kind : {T_RANDOM_DES, T_RANDOM_MD5}) {
    // Two draws of one byte agree once in 256 times, so length 1 has only its result and size
    // checked.
    for (uint32_t length : {1u, 8u, 20u, 999u, T_RANDOM_MAX_BYTES}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " length " + std::to_string(length));
      const Drawn a = draw(ctx.get(), kind, length);
      const Drawn b = draw(ctx.get(), kind, length);
      ASSERT_EQ(a.rc, 0);
      ASSERT_EQ(b.rc, 0);
      EXPECT_EQ(a.bytes.size(), length);
      // Two draws of 8 bytes or more agree with a chance of 2^-64 at most.
      if (length >= 8) {
        EXPECT_NE(a.bytes, b.bytes);
      }
    }
  }
}

TEST(Random, NoBytesGiveAnEmptyBlock) {
  auto ctx = tk_test::open_context();
  const Drawn d = draw(ctx.get(), T_RANDOM_MD5, 0);
  EXPECT_EQ(d.rc, 0);
  EXPECT_EQ(d.raw.Length, 0u);
  // Success with no bytes still gives a pointer; a null Data marks a refusal.
  EXPECT_NE(d.raw.Data, nullptr);
}

TEST(Random, Refusals) {
  auto ctx = tk_test::open_context();
  ctx->lastError = 123;
  Drawn d = draw(ctx.get(), 2, 16);
  EXPECT_EQ(d.rc, -1);
  EXPECT_EQ(d.raw.Data, nullptr);
  EXPECT_EQ(ctx->lastError, 123) << "a failing generator stores nothing";

  d = draw(ctx.get(), T_RANDOM_DES, T_RANDOM_MAX_BYTES + 1);
  EXPECT_EQ(d.rc, 30002);
  EXPECT_EQ(ctx->lastError, 30002);
  EXPECT_EQ(d.raw.Data, nullptr);
  // The largest uint32_t: an addition made before the limit check would wrap to a small length
  // here.
  EXPECT_EQ(draw(ctx.get(), T_RANDOM_DES, UINT32_MAX).rc, 30002);

  EXPECT_EQ(T_GenerateRandom(ctx.get(), T_RANDOM_DES, 8, nullptr), 30000);
  CSSM_DATA out{};
  EXPECT_EQ(T_GenerateRandom(nullptr, T_RANDOM_DES, 8, &out), -1);
  auto bare = tk_test::new_context();
  // An unopened context gets 30000, the code of a null output, while a null context gets -1.
  EXPECT_EQ(T_GenerateRandom(bare.get(), T_RANDOM_DES, 8, &out), 30000);
}

}  // namespace
}  // namespace facade_test
