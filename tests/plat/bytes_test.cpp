/*
 * Checks the byte-order loads and stores against fixed values: one array of eight distinct bytes
 * is read at each width in both orders, and the stores are then read back through those loads.
 */
#include "plat/bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(Bytes, BigAndLittleEndianAreMirrorImages) {
  const uint8_t b[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(plat::load_be16(b), 0x0123);
  EXPECT_EQ(plat::load_le16(b), 0x2301);
  EXPECT_EQ(plat::load_be32(b), 0x01234567u);
  EXPECT_EQ(plat::load_le32(b), 0x67452301u);
  EXPECT_EQ(plat::load_be64(b), 0x0123456789abcdefull);
  EXPECT_EQ(plat::load_le64(b), 0xefcdab8967452301ull);
}

TEST(Bytes, StoresInvertLoads) {
  uint8_t b[8] = {};
  plat::store_be64(b, 0x0123456789abcdefull);
  EXPECT_EQ(plat::load_be64(b), 0x0123456789abcdefull);
  plat::store_le64(b, 0x0123456789abcdefull);
  // A round trip alone would pass if store and load shared the same wrong order, so the first byte
  // is checked too.
  EXPECT_EQ(b[0], 0xef);
  EXPECT_EQ(plat::load_le64(b), 0x0123456789abcdefull);
  plat::store_be32(b, 0xdeadbeef);
  EXPECT_EQ(b[0], 0xde);
  plat::store_le32(b, 0xdeadbeef);
  EXPECT_EQ(b[0], 0xef);
  plat::store_be16(b, 0xbeef);
  EXPECT_EQ(plat::load_be16(b), 0xbeef);
  plat::store_le16(b, 0xbeef);
  EXPECT_EQ(plat::load_le16(b), 0xbeef);
}

}  // namespace
