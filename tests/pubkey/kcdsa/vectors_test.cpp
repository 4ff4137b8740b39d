// The published KCDSA signatures, reproduced from their k with every
// intermediate value checked, and verified.
#include <gtest/gtest.h>

#include <array>

#include "pubkey/dsa/dl_keys.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "support/range_injection.h"

namespace {

using tk_test::Bytes;
using tk_test::DlKey;
using tk_test::MpValue;
using tk_test::to_hex;

struct HashName {
  const char* name;
  PK_HASH_ID id;
};
constexpr HashName kHashes[] = {
    {"sha1", PK_HASH_SHA1}, {"has160", PK_HASH_HAS160}, {"sha256", PK_HASH_SHA256}};

// The cases whose hash the signature offers (the file also has SHA-224).
std::vector<std::pair<tk_test::VectorCase, PK_HASH_ID>> supported_cases() {
  std::vector<std::pair<tk_test::VectorCase, PK_HASH_ID>> cases;
  for (const auto& c : tk_test::load_vectors("pubkey/kcdsa.txt")) {
    for (const HashName& h : kHashes) {
      if (c.text("Hash") == h.name) cases.emplace_back(c, h.id);
    }
  }
  return cases;
}

// The signature value the vector's R and S make: s without leading zeros,
// with a 00 in front when its top bit is set.
Bytes signature_of(const Bytes& r, Bytes s) {
  while (s.size() > 1 && s[0] == 0) s.erase(s.begin());
  if ((s[0] & 0x80) != 0) s.insert(s.begin(), 0x00);
  return tk_test::kcdsa_signature(r, s);
}

TEST(KcdsaVectors, EveryIntermediateValue) {
  const auto cases = supported_cases();
  ASSERT_EQ(cases.size(), 4u);  // HAS-160 1024/160; SHA-256 2048/256 twice and 3072/256
  for (const auto& [c, hashId] : cases) {
    SCOPED_TRACE(c.where());
    DlKey key;
    tk_test::load_key(key, c);
    const Bytes message = c.bytes("Msg");

    MpValue y;
    ASSERT_TRUE(kcdsa::detail::public_value(y, &key->x, &key->p, &key->q, &key->g));
    EXPECT_EQ(to_hex(tk_test::octets(y)), to_hex(c.bytes("Y")));

    std::array<uint8_t, kcdsa::detail::kMaxZOctets> z{};
    const int32_t zLength =
        kcdsa::detail::z_octets(&key->y, kcdsa::detail::Form::kStandard, z.data());
    EXPECT_EQ(to_hex({z.data(), static_cast<std::size_t>(zLength)}), to_hex(c.bytes("Z")));

    const auto hlen = static_cast<std::size_t>(kcdsa::detail::hash_length(hashId));
    std::array<uint8_t, 32> h{};
    ASSERT_TRUE(kcdsa::detail::message_hash(hashId, {z.data(), static_cast<std::size_t>(zLength)},
                                            message, h.data()));
    EXPECT_EQ(to_hex({h.data(), hlen}), to_hex(c.bytes("H")));

    MpValue k, w;
    ASSERT_TRUE(tk_test::load(k, c.bytes("K")));
    ASSERT_EQ(MP_ModExp(w, &key->g, k, &key->p), 1);
    EXPECT_EQ(to_hex(tk_test::octets(w)), to_hex(c.bytes("W")));
    std::array<uint8_t, 32> r{};
    ASSERT_TRUE(kcdsa::detail::witness_hash(
        {hashId, static_cast<int32_t>(hlen), kcdsa::detail::Form::kStandard}, w, &key->p,
        r.data()));
    EXPECT_EQ(to_hex({r.data(), hlen}), to_hex(c.bytes("R")));

    const Bytes expected = signature_of(c.bytes("R"), c.bytes("S"));
    std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> signature{};
    int32_t length = 0;
    {
      tk_test::ScopedRangeValues nonce({c.bytes("K")});
      ASSERT_EQ(KCDSA_Sign(hashId, message.data(), static_cast<int32_t>(message.size()),
                           signature.data(), &length, key),
                1);
    }
    EXPECT_EQ(to_hex({signature.data(), static_cast<std::size_t>(length)}), to_hex(expected));
    EXPECT_EQ(KCDSA_Verify(hashId, message.data(), static_cast<int32_t>(message.size()),
                           expected.data(), static_cast<int32_t>(expected.size()), key),
              1);
  }
}

// A record with only x, p, q, g (as the bare private INTEGER leaves it)
// computes y, signs the same, and the signature verifies under the y of
// the matching public key.
TEST(KcdsaVectors, SignerWithoutPublicValue) {
  for (const auto& [c, hashId] : supported_cases()) {
    SCOPED_TRACE(c.where());
    DlKey signer, verifier;
    tk_test::load_key(signer, c);
    tk_test::load_key(verifier, c);
    MP_Init(&signer->y, signer->yWords, DSA_MEMBER_WORDS);
    const Bytes message = c.bytes("Msg");
    std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> signature{};
    int32_t length = 0;
    {
      tk_test::ScopedRangeValues nonce({c.bytes("K")});
      ASSERT_EQ(KCDSA_Sign(hashId, message.data(), static_cast<int32_t>(message.size()),
                           signature.data(), &length, signer),
                1);
    }
    EXPECT_EQ(to_hex({signature.data(), static_cast<std::size_t>(length)}),
              to_hex(signature_of(c.bytes("R"), c.bytes("S"))));
    EXPECT_EQ(KCDSA_Verify(hashId, message.data(), static_cast<int32_t>(message.size()),
                           signature.data(), length, verifier),
              1);
  }
}

}  // namespace
