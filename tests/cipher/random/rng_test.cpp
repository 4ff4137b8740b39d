// The process-wide generators and random generation through the service
// layer, under deterministic seeds.
#include "cipher/random/rng.h"

#include <gtest/gtest.h>

#include "cipher/base/last_error.h"
#include "cipher/csp/builders.h"
#include "cipher/csp/random_service.h"
#include "support/csp_holder.h"
#include "support/seed_injection.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::CspHolder;
using tk_test::ScopedSeedSource;

// These are the ways draw() can obtain random bytes: the three generators called directly,
// RNG_GenerateBytes with kinds 0, 1 and 7, and the service layer with either a forced algorithm or
// a toolkit kind. Failure messages print a source as its integer, so kHash shows as 0 and
// kService46 as 6; inserting a value in the middle renumbers those after it.
enum class Source {
  kHash,
  kX917,
  kPool,
  kKind0,
  kKind1,
  kKind7,
  kService46,
  kService48,
  kToolkitKind0,
  kToolkitKind1
};

// Sets the context up with kind 0 for the output size, then overwrites the header's AlgorithmType,
// so the algorithm under test does not depend on how kinds are mapped. toolkit_draw() covers that
// mapping.
Bytes service_draw(uint32_t algorithm, std::size_t n) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateRandomGenContext);
  CSP_SetRandomAlgorithm(holder.session(), holder.get(), 0, static_cast<uint32_t>(n));
  holder.header().AlgorithmType = algorithm;
  // One spare byte tells the buffer size from the requested size: for n = 24, Length goes in as 25
  // and must come back as 24.
  Bytes out(n + 1);
  CSSM_DATA data = {static_cast<uint32_t>(out.size()), out.data()};
  EXPECT_EQ(CSP_GenerateRandom(100, holder.handle(), nullptr, &data), 0);
  EXPECT_EQ(data.Length, n);
  // Drops the spare byte, so the result compares equal to a direct draw of n bytes.
  out.resize(n);
  return out;
}

// Leaves the algorithm as CSP_SetRandomAlgorithm chose it for the kind. The buffer is exactly n
// bytes, so this also exercises an exact fit.
Bytes toolkit_draw(int32_t kind, std::size_t n) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateRandomGenContext);
  CSP_SetRandomAlgorithm(holder.session(), holder.get(), kind, static_cast<uint32_t>(n));
  Bytes out(n);
  CSSM_DATA data = {static_cast<uint32_t>(n), out.data()};
  EXPECT_EQ(CSP_GenerateRandom(100, holder.handle(), nullptr, &data), 0);
  return out;
}

// The direct sources fill `out`, while the service sources return a buffer of their own. Either
// way the caller gets n bytes, which lets the tests compare sources with one another.
Bytes draw(Source source, std::size_t n) {
  Bytes out(n);
  const auto length = static_cast<uint32_t>(n);
  switch (source) {
    case Source::kHash:
      RNG_HashGenerate(out.data(), length);
      break;
    case Source::kX917:
      RNG_X917Generate(out.data(), length);
      break;
    case Source::kPool:
      RNG_PoolBytes(out.data(), static_cast<int32_t>(n));
      break;
    case Source::kKind0:
      RNG_GenerateBytes(out.data(), static_cast<int32_t>(n), 0);
      break;
    case Source::kKind1:
      RNG_GenerateBytes(out.data(), static_cast<int32_t>(n), 1);
      break;
    case Source::kKind7:
      RNG_GenerateBytes(out.data(), static_cast<int32_t>(n), 7);
      break;
    case Source::kService46:
      return service_draw(CSSM_ALGID_MD5Random, n);
    case Source::kService48:
      return service_draw(CSSM_ALGID_DESRandom, n);
    case Source::kToolkitKind0:
      return toolkit_draw(0, n);
    case Source::kToolkitKind1:
      return toolkit_draw(1, n);
  }
  return out;
}

// Two draws of a source right after seeding with a label.
std::pair<Bytes, Bytes> first_draws(Source source, uint64_t label) {
  // The seed source lives until the return, so both draws come from one seeding and the second
  // continues the stream of the first. Calling again with the same label starts that stream over.
  ScopedSeedSource seeds(label);
  Bytes a = draw(source, 24);
  Bytes b = draw(source, 24);
  return {a, b};
}

TEST(RandomGenerators, SameSeedSameStreamOtherSeedOtherStream) {
  // The three direct generators are enough here; KindsAndAlgorithmsReachTheirGenerators ties the
  // other sources to them.
  for (const Source source : {Source::kHash, Source::kX917, Source::kPool}) {
    // a and b share label 1 and must agree draw by draw; c has label 2 and must differ.
    const auto [a1, a2] = first_draws(source, 1);
    const auto [b1, b2] = first_draws(source, 1);
    const auto [c1, c2] = first_draws(source, 2);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
    EXPECT_NE(a1, a2) << "consecutive outputs differ";
    EXPECT_NE(a1, c1);
  }
}

TEST(RandomGenerators, TheGeneratorsAreIndependentOfOneAnother) {
  // All three use label 3, so a difference in output comes from the generators and not from the
  // seed.
  const Bytes hash = first_draws(Source::kHash, 3).first;
  const Bytes x917 = first_draws(Source::kX917, 3).first;
  const Bytes pool = first_draws(Source::kPool, 3).first;
  EXPECT_NE(hash, x917);
  EXPECT_NE(hash, pool);
  EXPECT_NE(x917, pool);
}

// Kind 0 and algorithm 46 are the hash chain; any other kind and algorithm
// 48 the block-cipher generator. The toolkit's kind 0 is algorithm 48, its
// kind 1 algorithm 46.
TEST(RandomGenerators, KindsAndAlgorithmsReachTheirGenerators) {
  const std::pair<Source, Source> same[] = {
      {Source::kKind0, Source::kHash},        {Source::kKind1, Source::kX917},
      {Source::kKind7, Source::kX917},        {Source::kService46, Source::kHash},
      {Source::kService48, Source::kX917},    {Source::kToolkitKind0, Source::kX917},
      {Source::kToolkitKind1, Source::kHash},
  };
  for (const auto& [source, generator] : same) {
    // Comparing the pairs covers the second draw too. A service source opens a new context for
    // each draw, so equality there shows that the stream belongs to the process and not to the
    // context.
    EXPECT_EQ(first_draws(source, 4), first_draws(generator, 4))
        << static_cast<int>(source) << " vs " << static_cast<int>(generator);
  }
}

TEST(RandomGenerators, EachGeneratorSeedsOnceFromTheSourceAndThePoolAtEveryFeeding) {
  {
    ScopedSeedSource seeds(5);
    // drawn() is a running total for this seed source. Draws of 1 and 100 bytes together cost 32
    // seed bytes, whatever their sizes.
    draw(Source::kHash, 1);
    draw(Source::kHash, 100);
    EXPECT_EQ(seeds.drawn(), 32u);
    // The second generator takes 32 bytes of its own: 32 + 32 = 64.
    draw(Source::kX917, 100);
    EXPECT_EQ(seeds.drawn(), 64u);
    // Both pool draws together add 88, which brings the total to 152.
    draw(Source::kPool, 10);
    draw(Source::kPool, 10);
    EXPECT_EQ(seeds.drawn(), 64u + 88u);
    const uint8_t feed[3] = {1, 2, 3};
    // A feeding of three bytes draws 16 fresh ones from the source, so the total becomes 168.
    RNG_PoolSeed(feed, 3);
    EXPECT_EQ(seeds.drawn(), 64u + 88u + 16u);
    // A zero length, a negative length and a null pointer must each leave the total at 168.
    RNG_PoolSeed(feed, 0);
    RNG_PoolSeed(feed, -5);
    RNG_PoolSeed(nullptr, 3);
    EXPECT_EQ(seeds.drawn(), 64u + 88u + 16u) << "no feeding, no fresh bytes";
  }
  // Back on the operating system, the generators seed afresh from it.
  const Bytes fromOs = draw(Source::kHash, 24);
  EXPECT_NE(fromOs, first_draws(Source::kHash, 5).first);
}

TEST(RandomGenerators, EmptyDrawsSeedButChangeNothing) {
  // The pool is left out because an empty draw does change its state, as the feeding test below
  // shows.
  for (const Source source : {Source::kHash, Source::kX917}) {
    Bytes afterEmpty, fresh;
    {
      ScopedSeedSource seeds(8);
      // An empty vector's data() may be null, so the generators have to accept length 0 with
      // whatever pointer comes along.
      draw(source, 0);
      EXPECT_EQ(seeds.drawn(), 32u) << "an empty draw seeds";
      afterEmpty = draw(source, 16);
    }
    {
      // The same label without the empty draw gives the reference output.
      ScopedSeedSource seeds(8);
      fresh = draw(source, 16);
    }
    EXPECT_EQ(afterEmpty, fresh);
  }
}

TEST(RandomGenerators, FeedingThePoolChangesItsOutputAndBadFeedsDoNothing) {
  Bytes plain, fed, badlyFed;
  {
    // Every block in this test starts from label 9, so the outputs can differ only through what
    // was done to the pool before the 32 bytes were drawn.
    ScopedSeedSource seeds(9);
    plain = draw(Source::kPool, 32);
  }
  {
    ScopedSeedSource seeds(9);
    const uint8_t feed[4] = {1, 2, 3, 4};
    RNG_PoolSeed(feed, 4);
    fed = draw(Source::kPool, 32);
  }
  {
    ScopedSeedSource seeds(9);
    const uint8_t feed[4] = {1, 2, 3, 4};
    RNG_PoolSeed(feed, -4);
    RNG_PoolBytes(nullptr, 16);  // stirs, writes nothing
    badlyFed = draw(Source::kPool, 32);
  }
  EXPECT_NE(fed, plain);
  EXPECT_NE(badlyFed, plain) << "the empty draw stirred the pool";
  {
    // Repeats the bad feed without the null draw. The output equals `plain`, so the difference in
    // `badlyFed` came from the null draw alone.
    ScopedSeedSource seeds(9);
    const uint8_t feed[4] = {1, 2, 3, 4};
    RNG_PoolSeed(feed, -4);
    EXPECT_EQ(draw(Source::kPool, 32), plain);
  }
}

TEST(CspGenerateRandom, FillsExactlyTheRequestedSize) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateRandomGenContext);
  CSP_SetRandomAlgorithm(holder.session(), holder.get(), 1, 10);
  // The 0xcc filling marks the bytes the call must leave alone: with 10 of 16 requested, the last
  // six keep it.
  Bytes out(16, 0xcc);
  CSSM_DATA data = {16, out.data()};
  ASSERT_EQ(CSP_GenerateRandom(100, holder.handle(), nullptr, &data), 0);
  EXPECT_EQ(data.Length, 10u);
  EXPECT_EQ(Bytes(out.begin() + 10, out.end()), Bytes(6, 0xcc));
  EXPECT_NE(Bytes(out.begin(), out.begin() + 10), Bytes(10, 0xcc));

  // Setting the size again on the same context replaces the 10. A size of 0 is a success that
  // reports length 0.
  CSP_SetRandomAlgorithm(holder.session(), holder.get(), 1, 0);
  // The earlier call wrote 10 into Length, so the buffer size has to be set again.
  data = {16, out.data()};
  ASSERT_EQ(CSP_GenerateRandom(100, holder.handle(), nullptr, &data), 0);
  EXPECT_EQ(data.Length, 0u);
}

TEST(CspGenerateRandom, AGivenContextIsUsedThroughACopyThatIsFreed) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateRandomGenContext);
  CSP_SetRandomAlgorithm(holder.session(), holder.get(), 0, 8);
  Bytes out(8);
  CSSM_DATA data = {8, out.data()};
  // Handle 0 is accepted because the context comes as the third argument. With null there as well,
  // the same handle is the "no context" failure of the next test.
  EXPECT_EQ(CSP_GenerateRandom(100, 0, &holder.header(), &data), 0);
  EXPECT_EQ(data.Length, 8u);
}

TEST(CspGenerateRandom, FailuresAndTheirCodes) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder good(toolkit.get(), CSP_CreateRandomGenContext);
  CSP_SetRandomAlgorithm(good.session(), good.get(), 0, 8);
  CspHolder unknown(toolkit.get(), CSP_CreateRandomGenContext);
  // Kind 2 has no generator, and the refusal is expected from CSP_GenerateRandom.
  CSP_SetRandomAlgorithm(unknown.session(), unknown.get(), 2, 8);
  CspHolder digest(toolkit.get(), CSP_CreateDigestContext);
  CspHolder noSize(toolkit.get(), CSP_CreateDigestContext);
  // Relabelling a digest context gets it past the type check, so the call goes on to miss the
  // output-size attribute.
  noSize.header().ContextType = CSSM_ALGCLASS_RANDOMGEN;

  uint8_t buffer[8];
  // The contexts ask for 8 bytes: `fine` fits exactly and `tooShort` lacks one.
  CSSM_DATA fine = {8, buffer}, noData = {8, nullptr}, tooShort = {7, buffer};
  struct Case {
    const char* what;
    CSSM_CC_HANDLE handle;
    CSSM_DATA* output;
    uint32_t code;
  };
  const Case cases[] = {
      {"no context", 0, &fine, CSP_ERR_NO_CONTEXT},
      {"digest context", digest.handle(), &fine, CSP_ERR_CONTEXT_TYPE},
      {"no output-size attribute", noSize.handle(), &fine, CSP_ERR_NO_OUTPUT_SIZE},
      {"null output", good.handle(), nullptr, CSP_ERR_NULL_POINTER},
      {"null output data", good.handle(), &noData, CSP_ERR_NULL_POINTER},
      {"output too short", good.handle(), &tooShort, CSP_ERR_BAD_DATA},
      {"unknown generator", unknown.handle(), &fine, CSP_ERR_UNKNOWN_ALGORITHM},
  };
  for (const Case& c : cases) {
    // A marker that each failing call must replace. Without it a code left by the case before
    // could pass, since two neighbouring cases expect CSP_ERR_NULL_POINTER.
    CSP_SetLastError(4242);
    EXPECT_EQ(CSP_GenerateRandom(100, c.handle, nullptr, c.output), -1) << c.what;
    EXPECT_EQ(CSP_GetLastError(), c.code) << c.what;
  }
  // A refused call leaves the caller's length alone instead of reporting the 8 bytes it would
  // need.
  EXPECT_EQ(tooShort.Length, 7u);
}

#if !defined(_WIN32)
TEST(RandomGeneratorsDeathTest, ARefusingSourceStopsTheProcess) {
  // The block runs in a child process, so the refusing source ends that process and not the test
  // run.
  EXPECT_DEATH(
      {
        tk_test::RefusingSeedSource refusing;
        uint8_t out[8];
        RNG_HashGenerate(out, sizeof out);
      },
      "");
}
#endif

// The seeding and block steps under their own names make the same stream
// as the generators; a second seeding changes nothing.
TEST(RandomGenerators, SeedAndBlockStepsAreTheGenerators) {
  struct Steps {
    Source generator;
    void (*seed)();
    void (*blocks)(uint8_t*, uint32_t);
  } const steps[] = {{Source::kHash, RNG_HashSeed, RNG_HashBlocks},
                     {Source::kX917, RNG_X917Seed, RNG_X917Blocks}};
  for (const Steps& s : steps) {
    // The reference draws come first, because first_draws() installs its own seed source and must
    // not overlap the scopes below.
    const auto [want1, want2] = first_draws(s.generator, 6);
    {
      ScopedSeedSource seeds(6);
      s.seed();
      Bytes a(24), b(24);
      s.blocks(a.data(), 24);
      // If this call restarted the stream, b would repeat the first 24 bytes instead of matching
      // want2.
      s.seed();
      s.blocks(b.data(), 24);
      EXPECT_EQ(a, want1);
      EXPECT_EQ(b, want2);
    }
    {
      ScopedSeedSource seeds(6);  // blocks without seeding first seed themselves
      Bytes a(24);
      s.blocks(a.data(), 24);
      EXPECT_EQ(a, want1);
      // Nothing is compared here: the call only has to return when it is given a null output.
      s.blocks(nullptr, 24);
    }
  }
}

}  // namespace
