// The BN adapter against OpenSSL's BN: the same values through both give
// the same bytes and bit counts.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>

#include "pubkey/bn/bn.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;

// Each library's numbers go back to its own BN_free. The two types share a name, so separate
// deleters keep them from being mixed up.
struct OurFree {
  void operator()(tk::bn::BIGNUM* a) const { tk::bn::BN_free(a); }
};
struct SslFree {
  void operator()(::BIGNUM* a) const { ::BN_free(a); }
};
using Ours = std::unique_ptr<tk::bn::BIGNUM, OurFree>;
using Theirs = std::unique_ptr<::BIGNUM, SslFree>;

Bytes ours_bytes(const tk::bn::BIGNUM* a) {
  // Rounds bits up to whole bytes: 9 bits need 2, and zero needs none. The resize then keeps just
  // the count that BN_bn2bin returns, so a wrong count shows up in the comparison.
  Bytes out(static_cast<std::size_t>((tk::bn::BN_num_bits(a) + 7) / 8));
  out.resize(static_cast<std::size_t>(tk::bn::BN_bn2bin(a, out.data())));
  return out;
}

Bytes theirs_bytes(const ::BIGNUM* a) {
  Bytes out(static_cast<std::size_t>(BN_num_bytes(a)));
  out.resize(static_cast<std::size_t>(::BN_bn2bin(a, out.data())));
  return out;
}

Bytes random_bytes(std::mt19937& rng, std::size_t n, bool allOnes) {
  Bytes b(n);
  for (auto& x : b) x = allOnes ? 0xff : static_cast<uint8_t>(rng());
  // Such zeros must not count towards the number's size or come back in its bytes. The length
  // check also keeps b[0] off an empty buffer.
  if (n > 0 && rng() % 4 == 0) b[0] = 0;  // leading zero bytes now and then
  return b;
}

TEST(BnAgainstOpenssl, AddAddWordAndConversions) {
  // The fixed seed repeats the same values on every run, so the round number printed on failure
  // leads back to the same inputs.
  std::mt19937 rng(20261217);
  for (int round = 0; round < 500; ++round) {
    // Lengths run from 0 to 79 bytes; length 0 covers the number zero.
    const std::size_t la = rng() % 80, lb = rng() % 80;
    const Bytes a = random_bytes(rng, la, round % 50 == 0);
    const Bytes b = random_bytes(rng, lb, round % 70 == 0);
    // Adding 1 to a number of all ones carries through its whole length: 0xffff becomes 0x010000,
    // one byte longer.
    const uint64_t w = round % 3 == 0 ? 1 : (static_cast<uint64_t>(rng()) << 32 | rng());
    Ours oa(tk::bn::BN_bin2bn(a.data(), static_cast<int>(la), nullptr));
    Ours ob(tk::bn::BN_bin2bn(b.data(), static_cast<int>(lb), nullptr));
    Theirs ta(::BN_bin2bn(a.data(), static_cast<int>(la), nullptr));
    Theirs tb(::BN_bin2bn(b.data(), static_cast<int>(lb), nullptr));
    ASSERT_TRUE(oa && ob && ta && tb);
    EXPECT_EQ(tk::bn::BN_num_bits(oa.get()), ::BN_num_bits(ta.get()));
    EXPECT_EQ(ours_bytes(oa.get()), theirs_bytes(ta.get()));
    Ours sum(tk::bn::BN_new());
    Theirs tsum(::BN_new());
    ASSERT_EQ(tk::bn::BN_add(sum.get(), oa.get(), ob.get()), 1);
    ASSERT_EQ(::BN_add(tsum.get(), ta.get(), tb.get()), 1);
    EXPECT_EQ(ours_bytes(sum.get()), theirs_bytes(tsum.get())) << round;
    EXPECT_EQ(tk::bn::BN_num_bits(sum.get()), ::BN_num_bits(tsum.get()));
    // Adds in place and changes oa and, below, ta, so it has to follow the comparisons of the sum,
    // which need the original values.
    ASSERT_EQ(tk::bn::BN_add_word(oa.get(), w), 1);
    ASSERT_EQ(::BN_add_word(ta.get(), static_cast<BN_ULONG>(w)), 1);
    EXPECT_EQ(ours_bytes(oa.get()), theirs_bytes(ta.get())) << round;
  }
}

}  // namespace
