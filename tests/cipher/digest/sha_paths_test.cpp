// SHA-1 and SHA-256 on the processor's SHA instructions against the
// portable rounds: random messages of every length up to several blocks,
// fed in random pieces, and SHA-1's G function on random blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "support/cpu_paths.h"
#include "support/seeded_random.h"

namespace {

using tk_test::Bytes;
using tk_test::to_hex;

// The hash functions are template arguments, so one body serves both digests; bytes the pieces
// leave over go in a last update.
template <class Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const uint8_t*, uint32_t),
          void (*Final)(Ctx*, uint8_t*), std::size_t kSize>
Bytes hash_in_pieces(const Bytes& msg, const std::vector<std::size_t>& pieces) {
  Ctx ctx;
  Init(&ctx);
  std::size_t at = 0;
  for (std::size_t n : pieces) {
    // Clamping keeps `at` within the message, so the subtraction cannot wrap: for 50 bytes and
    // pieces of 100 and 30, the updates take 50, then 0.
    n = std::min(n, msg.size() - at);
    Update(&ctx, msg.data() + at, static_cast<uint32_t>(n));
    at += n;
  }
  Update(&ctx, msg.data() + at, static_cast<uint32_t>(msg.size() - at));
  Bytes out(kSize);
  Final(&ctx, out.data());
  return out;
}

constexpr auto sha1 =
    hash_in_pieces<SHA1_CTX, SHA1_Init, SHA1_Update, SHA1_Final, SHA1_DIGEST_SIZE>;
constexpr auto sha256 =
    hash_in_pieces<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final, SHA256_DIGEST_SIZE>;

TEST(ShaPaths, InstructionsMatchThePortableRounds) {
  // With no feature detected, both passes below would run the same portable code and prove
  // nothing.
  if (plat::cpu_detected() == 0) GTEST_SKIP() << "no fast path on this processor";
  tk_test::SeededRandom rnd(17);
  for (int i = 0; i < 200; ++i) {
    const Bytes msg = rnd.bytes(rnd.between(0, 700));
    // The pieces cover at most 430 bytes, so a longer message always leaves a tail for the final
    // update.
    const std::vector<std::size_t> pieces = {rnd.between(0, 130), rnd.between(0, 300)};
    const Bytes block = rnd.bytes(SHA1_BLOCK_SIZE);
    Bytes fast[4], portable[4];
    for (bool use_fast : {true, false}) {
      const tk_test::ScopedCpuLimit limit(use_fast ? ~0u : 0u);
      Bytes* out = use_fast ? fast : portable;
      out[0] = sha1(msg, pieces);
      out[1] = sha256(msg, pieces);
      // Both G functions write through raw pointers, so their outputs need their full size
      // beforehand.
      out[2] = out[3] = Bytes(SHA1_DIGEST_SIZE);
      SHA1_G(out[2].data(), block.data());
      SHA1_GBlockIV(out[3].data(), block.data());
    }
    // A failure's k names the function: 0 SHA-1, 1 SHA-256, 2 SHA1_G, 3 SHA1_GBlockIV.
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(to_hex(fast[k]), to_hex(portable[k])) << msg.size() << " bytes, " << k;
  }
}

}  // namespace
