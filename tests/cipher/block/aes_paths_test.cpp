// AES on the processor's AES instructions against the table code, over
// random keys of every size, random IVs and runs of blocks around the
// eight-block stride of the 128-bit instructions and the sixteen-block
// stride of the 256-bit ones, in every mode and direction.
#include <gtest/gtest.h>

#include "block_runner.h"
#include "cipher/block/aes.h"
#include "support/cpu_paths.h"
#include "support/seeded_random.h"

namespace {

using block_test::Bytes;
using block_test::Dir;
using block_test::Mode;
using tk_test::to_hex;

// Runs f() with the fast paths, with the 128-bit AES instructions alone
// and with the portable code alone.
template <class F>
std::pair<Bytes, Bytes> both_paths(F f, uint32_t fast_features = ~0u) {
  Bytes fast;
  {
    const tk_test::ScopedCpuLimit limit(fast_features);
    fast = f();
  }
  const tk_test::ScopedCpuLimit portable(0);
  return {std::move(fast), f()};
}

constexpr uint32_t kNarrow = ~uint32_t{plat::kCpuVaes};

TEST(AesPaths, InstructionsMatchTheTables) {
  if (plat::cpu_detected() == 0) GTEST_SKIP() << "no fast path on this processor";
  tk_test::SeededRandom rnd(16);
  for (int i = 0; i < 60; ++i) {
    const Bytes key = rnd.bytes(8 * rnd.between(2, 4));
    const Bytes iv = rnd.bytes(16);
    const Bytes data = rnd.bytes(16 * rnd.between(1, 40));
    for (Mode mode : {Mode::kEcb, Mode::kCbc}) {
      for (Dir dir : {Dir::kEncrypt, Dir::kDecrypt}) {
        for (uint32_t features : {~0u, kNarrow}) {
          const auto [fast, portable] =
              both_paths([&] { return block_test::aes(mode, dir, key, iv, data); }, features);
          EXPECT_EQ(to_hex(fast), to_hex(portable))
              << "key " << to_hex(key) << ", " << data.size() << " bytes"
              << (features == kNarrow ? ", 128-bit instructions" : "");
        }
      }
    }

    const auto bits = static_cast<int32_t>(key.size() * 8);
    uint32_t ek[AES_MAX_ROUND_KEY_WORDS], dk[AES_MAX_ROUND_KEY_WORDS];
    AES_SetEncryptKey(ek, key.data(), bits);
    AES_SetDecryptKey(dk, key.data(), bits);
    for (auto* fn : {AES_EncryptBlock, AES_DecryptBlock}) {
      const auto [fast, portable] = both_paths([&] {
        Bytes out(16);
        fn(fn == AES_EncryptBlock ? ek : dk, bits, data.data(), out.data());
        return out;
      });
      EXPECT_EQ(to_hex(fast), to_hex(portable));
    }
  }
}

}  // namespace
