// The BN adapter on its own: the edges the PKCS#12 derivation relies on.
#include <gtest/gtest.h>

#include <memory>

#include "pubkey/bn/bn.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;
namespace bn = tk::bn;

// Takes big numbers from octets through arithmetic and back, with carries, leading zeros, zero
// itself and reuse of a number as the edge cases. Results are read back through hex_of, and Bn
// frees its number when it goes out of scope.
struct Free {
  void operator()(bn::BIGNUM* a) const { bn::BN_free(a); }
};
using Bn = std::unique_ptr<bn::BIGNUM, Free>;

// The buffer size is the bit count rounded up to octets: 9 bits give 2, and zero gives an empty
// string.
std::string hex_of(const bn::BIGNUM* a) {
  Bytes out(static_cast<std::size_t>((bn::BN_num_bits(a) + 7) / 8));
  EXPECT_EQ(bn::BN_bn2bin(a, out.data()), static_cast<int>(out.size()));
  return to_hex(out);
}

TEST(Bn, CarryIntoANewTopByte) {
  const Bytes ones(64, 0xff);
  Bn a(bn::BN_bin2bn(ones.data(), 64, nullptr));
  ASSERT_TRUE(a);
  EXPECT_EQ(bn::BN_num_bits(a.get()), 512);
  ASSERT_EQ(bn::BN_add_word(a.get(), 1), 1);
  EXPECT_EQ(bn::BN_num_bits(a.get()), 513);
  EXPECT_EQ(hex_of(a.get()), "01" + std::string(128, '0'));
  // The result and both operands are one number here, so the addition has to cope with aliasing.
  ASSERT_EQ(bn::BN_add(a.get(), a.get(), a.get()), 1);
  EXPECT_EQ(hex_of(a.get()), "02" + std::string(128, '0'));
}

TEST(Bn, LeadingZerosAndZero) {
  const Bytes small = from_hex("0000000102");
  Bn a(bn::BN_bin2bn(small.data(), 5, nullptr));
  ASSERT_TRUE(a);
  EXPECT_EQ(bn::BN_num_bits(a.get()), 9);
  EXPECT_EQ(hex_of(a.get()), "0102");
  Bn z(bn::BN_new());
  EXPECT_EQ(bn::BN_num_bits(z.get()), 0);
  EXPECT_EQ(bn::BN_bn2bin(z.get(), nullptr), 0);
  ASSERT_EQ(bn::BN_add_word(z.get(), 0x1122334455667788ULL), 1);
  EXPECT_EQ(hex_of(z.get()), "1122334455667788");
  // Reusing a number for a longer value.
  const Bytes longer(100, 0x5a);
  // The result is the number passed in, so the returned pointer must not go to a second owner.
  ASSERT_EQ(bn::BN_bin2bn(longer.data(), 100, a.get()), a.get());
  EXPECT_EQ(hex_of(a.get()), to_hex(longer));
  EXPECT_EQ(bn::BN_bin2bn(longer.data(), -1, nullptr), nullptr);
}

}  // namespace
