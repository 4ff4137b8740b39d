// The SHA-1 unit beyond the hash itself: the FIPS 186-2 G function, its
// variant with the chaining value taken from the block, and the unit's own
// HMAC-SHA1.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cipher/digest/sha1.h"
#include "cipher/digest/sha1_hmac.h"
#include "support/cpu_paths.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// FIPS 186-2 Appendix 3.3: XKEY with XSEED = 0, so XVAL = XKEY.
constexpr const char* kXval = "bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6";
constexpr const char* kGOfXval = "2070b3223dba372fde1c0ffc7b2e3b498b260614";

Bytes g_block(const Bytes& xval) {
  Bytes block(SHA1_BLOCK_SIZE, 0);
  std::copy(xval.begin(), xval.end(), block.begin());
  return block;
}

TEST(Sha1G, GivesTheFips186Value) {
  tk_test::on_every_cpu_path([] {
    const Bytes block = g_block(from_hex(kXval));
    Bytes out(SHA1_DIGEST_SIZE);
    SHA1_G(out.data(), block.data());
    EXPECT_EQ(to_hex(out), kGOfXval);
  });
}

TEST(Sha1G, MayWriteOverItsOwnBlock) {
  tk_test::on_every_cpu_path([] {
    Bytes block = g_block(from_hex(kXval));
    SHA1_G(block.data(), block.data());
    EXPECT_EQ(to_hex(std::span(block).first(SHA1_DIGEST_SIZE)), kGOfXval);
  });
}

TEST(Sha1G, BlockIvVariantStartsFromTheBlocksFirstWords) {
  // With the SHA-1 initial value in the block's first 20 bytes (each word
  // least significant byte first) both functions start from the same value.
  Bytes block = from_hex(
      "0123456789abcdeffedcba9876543210f0e1d2c3"
      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"
      "000102030405060708090a0b");
  ASSERT_EQ(block.size(), SHA1_BLOCK_SIZE);
  Bytes g(SHA1_DIGEST_SIZE), gBlockIv(SHA1_DIGEST_SIZE);
  SHA1_G(g.data(), block.data());
  SHA1_GBlockIV(gBlockIv.data(), block.data());
  EXPECT_EQ(to_hex(gBlockIv), to_hex(g));

  block[0] ^= 1;  // another starting value, another result
  SHA1_G(g.data(), block.data());
  SHA1_GBlockIV(gBlockIv.data(), block.data());
  EXPECT_NE(to_hex(gBlockIv), to_hex(g));

  SHA1_GBlockIV(block.data(), block.data());
  EXPECT_EQ(to_hex(std::span(block).first(SHA1_DIGEST_SIZE)), to_hex(gBlockIv));
}

Bytes hmac_one_shot(const Bytes& key, const Bytes& msg) {
  Bytes out(SHA1_DIGEST_SIZE);
  SHA1_HMAC(msg.data(), static_cast<int32_t>(msg.size()), key.data(),
            static_cast<int32_t>(key.size()), out.data());
  return out;
}

TEST(Sha1Hmac, GivesTheRfc2202Macs) {
  for (const auto& c : tk_test::load_vectors("macs/hmac-sha1.txt")) {
    SCOPED_TRACE(c.where());
    const Bytes key = c.bytes("Key"), msg = c.bytes("Msg");
    const std::string want = to_hex(c.bytes("Mac"));
    EXPECT_EQ(to_hex(hmac_one_shot(key, msg)), want);

    // In pieces of 7 bytes, through the context functions.
    SHA1_HMAC_CTX ctx;
    SHA1_HMACInit(&ctx, key.data(), static_cast<int32_t>(key.size()));
    EXPECT_EQ(ctx.keyLength, key.size() > 64 ? 20 : static_cast<int32_t>(key.size()));
    for (std::size_t at = 0; at < msg.size(); at += 7) {
      const auto n = static_cast<int32_t>(std::min<std::size_t>(7, msg.size() - at));
      SHA1_HMACUpdate(&ctx, msg.data() + at, n);
    }
    Bytes out(SHA1_DIGEST_SIZE);
    SHA1_HMACFinal(&ctx, out.data());
    EXPECT_EQ(to_hex(out), want);
  }
}

TEST(Sha1Hmac, KeysAboveOneBlockAreHashedFirst) {
  // HMAC defines a key longer than the block as its digest: both keys give
  // the same MAC. 64 bytes is still used as it is.
  const Bytes msg = tk_test::bytes_of("message");
  for (std::size_t length : {65u, 100u}) {
    const Bytes key(length, 0x4b);
    Bytes digest(SHA1_DIGEST_SIZE);
    SHA1_Digest(digest.data(), key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(to_hex(hmac_one_shot(key, msg)), to_hex(hmac_one_shot(digest, msg))) << length;
  }
  const Bytes block(64, 0x4b);
  Bytes digest(SHA1_DIGEST_SIZE);
  SHA1_Digest(digest.data(), block.data(), 64);
  EXPECT_NE(to_hex(hmac_one_shot(block, msg)), to_hex(hmac_one_shot(digest, msg)));
}

TEST(Sha1Hmac, NegativeLengthsCountAsEmpty) {
  const Bytes key = tk_test::bytes_of("key");
  const Bytes msg = tk_test::bytes_of("data");
  Bytes out(SHA1_DIGEST_SIZE);
  SHA1_HMAC(msg.data(), -1, key.data(), 3, out.data());
  EXPECT_EQ(to_hex(out), to_hex(hmac_one_shot(key, {})));
  SHA1_HMAC(msg.data(), 4, key.data(), -7, out.data());
  EXPECT_EQ(to_hex(out), to_hex(hmac_one_shot({}, msg)));
}

}  // namespace
