#include "env/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

TEST(Alloc, BlocksAreZeroedWithASpareByte) {
  struct Case {
    uint32_t count, size;
  };
  for (const Case c : {Case{1, 0}, Case{1, 1}, Case{1, 31}, Case{3, 10}, Case{0, 5}}) {
    auto* p = static_cast<uint8_t*>(T_Alloc(nullptr, c.count, c.size));
    ASSERT_NE(p, nullptr);
    const std::size_t total = std::size_t{c.count} * (c.size + 1);
    // ASan reports any read past the block, so this also checks its size.
    for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(p[i], 0) << i;
    T_Free(nullptr, p);
  }
}

TEST(Alloc, ImpossibleSizesFailInsteadOfWrapping) {
  // count x (size + 1) is about 2^64: a 32- or 64-bit product would wrap.
  EXPECT_EQ(T_Alloc(nullptr, UINT32_MAX, UINT32_MAX), nullptr);
  // size + 1 wraps to 0 in 32 bits.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(T_Alloc(nullptr, 2, UINT32_MAX), nullptr);
  }
}

TEST(Alloc, BlocksAreCHeapBlocks) {
  void* p = T_Alloc(nullptr, 1, 16);
  ASSERT_NE(p, nullptr);
  std::free(p);  // the crypto library frees its outputs this way
  T_Free(nullptr, nullptr);
}

}  // namespace
