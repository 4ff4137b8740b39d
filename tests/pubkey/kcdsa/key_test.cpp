// KCDSA keys and domain parameters: the built-in sets, generation, and the
// DER forms in both directions.
#include <gtest/gtest.h>

#include <array>

#include "pubkey/der/der.h"
#include "pubkey/dsa/dl_keys.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/prime/prime.h"

namespace {

using tk_test::Bytes;
using tk_test::DlKey;
using tk_test::from_hex;
using tk_test::MpValue;
using tk_test::to_hex;

Bytes encoded(int (*encode)(const KCDSA_KEY*, uint8_t*, int32_t*), const KCDSA_KEY* key) {
  Bytes out(1300);
  int32_t length = 0;
  EXPECT_EQ(encode(key, out.data(), &length), 0);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

Bytes encoded(int32_t (*encode)(const KCDSA_KEY*, uint8_t*), const KCDSA_KEY* key) {
  Bytes out(static_cast<std::size_t>(encode(key, nullptr)));
  EXPECT_EQ(encode(key, out.data()), static_cast<int32_t>(out.size()));
  return out;
}

bool same(const MP_INT* a, const MP_INT* b) { return MP_Compare(a, b) == 0; }

bool same_members(KCDSA_KEY* a, KCDSA_KEY* b) {
  return same(&a->x, &b->x) && same(&a->y, &b->y) && same(&a->p, &b->p) && same(&a->q, &b->q) &&
         same(&a->g, &b->g);
}

// What every key pair must satisfy: 0 < x < q and y = g^(x^-1) mod p.
void expect_key_pair(KCDSA_KEY* key) {
  EXPECT_GT(MP_BitLength(&key->x), 0);
  EXPECT_LT(MP_Compare(&key->x, &key->q), 0);
  MpValue y;
  ASSERT_TRUE(kcdsa::detail::public_value(y, &key->x, &key->p, &key->q, &key->g));
  EXPECT_TRUE(same(y, &key->y));
}

// What parameters must satisfy: p and q prime of the sizes asked, q | p - 1
// and g of order q.
void expect_domain(KCDSA_KEY* key, int32_t L, int32_t N, int32_t rounds) {
  EXPECT_EQ(MP_BitLength(&key->p), L);
  EXPECT_EQ(MP_BitLength(&key->q), N);
  EXPECT_EQ(MP_IsProbablePrime(&key->p, rounds), 1);
  EXPECT_EQ(MP_IsProbablePrime(&key->q, rounds), 1);
  MpValue pm1, rem, t;
  MP_SubWord(pm1, &key->p, 1);
  ASSERT_EQ(MP_Mod(rem, pm1, &key->q), 1);
  EXPECT_EQ(MP_BitLength(rem), 0);
  ASSERT_EQ(MP_ModExp(t, &key->g, &key->q, &key->p), 1);
  EXPECT_EQ(t.hex(), "1");
  EXPECT_GT(MP_BitLength(&key->g), 1);
}

TEST(KcdsaKeys, BuiltInSetsChosenByNAlone) {
  struct Case {
    int32_t L, N;
    int32_t qBits;
  };
  for (const Case& c : {Case{1024, 160, 160}, Case{2048, 160, 160}, Case{1024, 255, 160},
                        Case{1024, 256, 256}, Case{0, 2048, 256}}) {
    SCOPED_TRACE(testing::Message() << c.L << "/" << c.N);
    DlKey key;
    ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(key, c.L, c.N), 1);
    EXPECT_EQ(MP_BitLength(&key->q), c.qBits);
    expect_key_pair(key);
  }
}

// p and q prime, p = 2Jq + 1 with J prime, g of order q: the sets as
// published.
TEST(KcdsaKeys, BuiltInSets) {
  for (const int32_t N : {160, 256}) {
    DlKey key;
    ASSERT_EQ(KCDSA_LoadDefaultParams(key, N), 1);
    expect_domain(key, N == 160 ? 1024 : 2048, N, 2);
    MpValue j, rem;
    MP_SubWord(j, &key->p, 1);
    MP_ShiftRight1(j, j);
    ASSERT_EQ(MP_DivMod(j, rem, j, &key->q), 1);
    EXPECT_EQ(MP_BitLength(rem), 0);
    EXPECT_EQ(MP_BitLength(j), N == 160 ? 864 : 1792);
    EXPECT_EQ(MP_IsProbablePrime(j, 2), 1);
  }
}

TEST(KcdsaKeys, FreshParametersAndKey) {
  DlKey key;
  ASSERT_EQ(KCDSA_GenerateDomainParamsAndKey(key, 1024, 160), 1);
  expect_domain(key, 1024, 160, 5);
  expect_key_pair(key);
  // Sizes the search cannot serve are refused, the record left alone.
  DlKey other;
  for (const auto& [L, N] :
       {std::pair{1024, 63}, std::pair{1024, 257}, std::pair{321, 160}, std::pair{4801, 256}}) {
    EXPECT_EQ(KCDSA_GenerateDomainParamsAndKey(other, L, N), 0) << L << "/" << N;
    EXPECT_EQ(MP_BitLength(&other->p), 0);
  }
}

TEST(KcdsaKeys, KeyOnParametersInTheRecord) {
  DlKey key;
  EXPECT_EQ(KCDSA_GenerateKey(key, 1024, 160), 0);  // no parameters yet
  ASSERT_EQ(KCDSA_LoadDefaultParams(key, 160), 1);
  ASSERT_EQ(KCDSA_GenerateKey(key, 0, 0), 1);
  expect_key_pair(key);
  MpValue first;
  MP_Copy(first, &key->x);
  ASSERT_EQ(KCDSA_GenerateKey(key, 0, 0), 1);
  EXPECT_FALSE(same(first, &key->x));
}

// The 290- and 560-octet forms the facade's default is written in.
TEST(KcdsaKeys, DomainParametersInTheFixedLengthForm) {
  struct Case {
    int32_t N;
    std::size_t size;
    const char* head;
  };
  for (const Case& c :
       {Case{160, 290, "3082011e02818100d7b9"}, Case{256, 560, "3082022c0282010100b723"}}) {
    DlKey key, back;
    ASSERT_EQ(KCDSA_LoadDefaultParams(key, c.N), 1);
    const Bytes der = encoded(KCDSA_EncodeDomainParams, key);
    ASSERT_EQ(der.size(), c.size);
    EXPECT_EQ(to_hex(der).substr(0, std::string(c.head).size()), c.head);
    ASSERT_EQ(KCDSA_DecodeDomainParams(back, der.data(), static_cast<int32_t>(der.size())), 1);
    EXPECT_TRUE(same_members(key, back));

    // The minimal form of the same values reads the same.
    const Bytes minimal = encoded(KCDSA_WriteDomainParams, key);
    EXPECT_EQ(static_cast<int32_t>(minimal.size()), KCDSA_DomainParamsSize(key));
    DlKey fromMinimal;
    ASSERT_EQ(
        KCDSA_DecodeDomainParams(fromMinimal, minimal.data(), static_cast<int32_t>(minimal.size())),
        1);
    EXPECT_TRUE(same_members(key, fromMinimal));
  }
}

TEST(KcdsaKeys, DomainParameterReaderEndsExactly) {
  DlKey key;
  ASSERT_EQ(KCDSA_LoadDefaultParams(key, 160), 1);
  const Bytes der = encoded(KCDSA_EncodeDomainParams, key);
  // The three INTEGERs without the SEQUENCE header, and with extra
  // INTEGERs after g.
  const Bytes bare(der.begin() + 4, der.end());
  Bytes withJ = der;
  withJ.insert(withJ.end(), {0x02, 0x01, 0x07});
  Bytes withThree = bare;
  for (int i = 0; i < 3; ++i) withThree.insert(withThree.end(), {0x02, 0x01, 0x07});
  Bytes withFour = withThree;
  withFour.insert(withFour.end(), {0x02, 0x01, 0x07});
  Bytes withNull = der;
  withNull.insert(withNull.end(), {0x05, 0x00});
  const Bytes cut(der.begin(), der.end() - 1);
  Bytes badLength = der;
  badLength[5] = 0x84;  // four length octets that run past the input

  struct Case {
    const char* name;
    const Bytes& der;
    int result;
  };
  for (const Case& c :
       {Case{"sequence", der, 1}, Case{"bare", bare, 1}, Case{"one extra", withJ, 1},
        Case{"three extra", withThree, 1}, Case{"four extra", withFour, 0},
        Case{"null after", withNull, 0}, Case{"cut", cut, 0}, Case{"bad length", badLength, 0}}) {
    DlKey back;
    EXPECT_EQ(KCDSA_DecodeDomainParams(back, c.der.data(), static_cast<int32_t>(c.der.size())),
              c.result)
        << c.name;
  }
  DlKey back;
  EXPECT_EQ(KCDSA_DecodeDomainParams(back, der.data(), 0), 0);
  EXPECT_EQ(KCDSA_DecodeDomainParams(back, nullptr, 5), 0);
}

// y and p are written with a long-form length whatever their size; x and q
// with the shortest.
TEST(KcdsaKeys, HandBuiltIntegerForms) {
  struct Case {
    const char* value;
    const char* publicForm;   // KCDSA_EncodePublicInteger of y = value
    const char* privateForm;  // KCDSA_EncodePrivateInteger of x = value
  };
  const std::string top255 = "80" + std::string(508, '1');  // 2040 bits: 255 octets, top bit set
  const std::string plain255 = "7f" + std::string(508, '1');
  const Case cases[] = {
      {"05", "02810105", "020105"},
      {"80", "0281020080", "02020080"},
      {"", "02810100", "020100"},
      {"7fff", "0281027fff", "02027fff"},
  };
  for (const Case& c : cases) {
    DlKey key;
    ASSERT_TRUE(tk_test::load(&key->y, from_hex(c.value)));
    ASSERT_TRUE(tk_test::load(&key->x, from_hex(c.value)));
    EXPECT_EQ(to_hex(encoded(KCDSA_EncodePublicInteger, key)), c.publicForm) << c.value;
    EXPECT_EQ(to_hex(encoded(KCDSA_EncodePrivateInteger, key)), c.privateForm) << c.value;
  }
  DlKey key;
  ASSERT_TRUE(tk_test::load(&key->y, from_hex(top255)));
  EXPECT_EQ(to_hex(encoded(KCDSA_EncodePublicInteger, key)), "0282010000" + top255);
  ASSERT_TRUE(tk_test::load(&key->y, from_hex(plain255)));
  EXPECT_EQ(to_hex(encoded(KCDSA_EncodePublicInteger, key)), "0281ff" + plain255);
  ASSERT_TRUE(tk_test::load(&key->x, from_hex(plain255)));
  EXPECT_EQ(to_hex(encoded(KCDSA_EncodePrivateInteger, key)), "0281ff" + plain255);
}

// Every form a key is written in reads back into the same members; the
// full private form (version 0 first) is told apart from {x, p, q, g}.
TEST(KcdsaKeys, KeyFormsReadBack) {
  DlKey key;
  ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(key, 2048, 256), 1);

  DlKey full;
  const Bytes privateDer = encoded(KCDSA_EncodePrivateKey, key);
  EXPECT_EQ(static_cast<int32_t>(privateDer.size()), KCDSA_PrivateKeySize(key));
  ASSERT_EQ(
      KCDSA_DecodePrivateKey(full, privateDer.data(), static_cast<int32_t>(privateDer.size())), 1);
  EXPECT_TRUE(same_members(key, full));

  DlKey withParams;
  const MP_INT* const xpqg[] = {&key->x, &key->p, &key->q, &key->g};
  Bytes der(static_cast<std::size_t>(DER_EncodeIntegers(xpqg, 4, nullptr)));
  DER_EncodeIntegers(xpqg, 4, der.data());
  ASSERT_EQ(KCDSA_DecodePrivateKey(withParams, der.data(), static_cast<int32_t>(der.size())), 1);
  EXPECT_TRUE(same(&withParams->x, &key->x) && same(&withParams->g, &key->g));
  EXPECT_EQ(MP_BitLength(&withParams->y), 0);

  DlKey bare;
  const Bytes x = encoded(KCDSA_EncodePrivateInteger, key);
  ASSERT_EQ(KCDSA_DecodePrivateKey(bare, x.data(), static_cast<int32_t>(x.size())), 1);
  EXPECT_TRUE(same(&bare->x, &key->x));
  EXPECT_EQ(MP_BitLength(&bare->p), 0);

  DlKey publicFull, publicBare;
  const Bytes publicDer = encoded(KCDSA_EncodePublicKey, key);
  EXPECT_EQ(static_cast<int32_t>(publicDer.size()), KCDSA_PublicKeySize(key));
  ASSERT_EQ(
      KCDSA_DecodePublicKey(publicFull, publicDer.data(), static_cast<int32_t>(publicDer.size())),
      1);
  EXPECT_TRUE(same(&publicFull->y, &key->y) && same(&publicFull->p, &key->p) &&
              same(&publicFull->q, &key->q) && same(&publicFull->g, &key->g));
  EXPECT_EQ(MP_BitLength(&publicFull->x), 0);
  const Bytes y = encoded(KCDSA_EncodePublicInteger, key);
  ASSERT_EQ(KCDSA_DecodePublicKey(publicBare, y.data(), static_cast<int32_t>(y.size())), 1);
  EXPECT_TRUE(same(&publicBare->y, &key->y));

  EXPECT_EQ(KCDSA_PublicKeySize(nullptr), 0);
  EXPECT_EQ(KCDSA_EncodePrivateKey(nullptr, nullptr), -1);
}

// A key that does not decode keeps what was read before the bad element;
// truncations anywhere never read past the input.
TEST(KcdsaKeys, KeyReadersStopAtTheFirstBadElement) {
  DlKey key;
  ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(key, 1024, 160), 1);
  const Bytes der = encoded(KCDSA_EncodePrivateKey, key);
  for (std::size_t cut = 0; cut < der.size(); ++cut) {
    DlKey partial;
    const Bytes shorter(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(KCDSA_DecodePrivateKey(partial, shorter.data(), static_cast<int32_t>(cut)), 0) << cut;
    EXPECT_EQ(KCDSA_DecodePublicKey(partial, shorter.data(), static_cast<int32_t>(cut)), 0) << cut;
  }
  // {0, p, OCTET STRING, ...}: p read, the rest left as it was.
  Bytes broken = der;
  const std::size_t qAt = 2 + 2 + 3 + 3 + 129;  // SEQUENCE header, version, p
  ASSERT_EQ(broken[qAt], 0x02);
  broken[qAt] = 0x04;
  DlKey partial;
  EXPECT_EQ(KCDSA_DecodePrivateKey(partial, broken.data(), static_cast<int32_t>(broken.size())), 0);
  EXPECT_TRUE(same(&partial->p, &key->p));
  EXPECT_EQ(MP_BitLength(&partial->q), 0);
  EXPECT_EQ(MP_BitLength(&partial->x), 0);
}

}  // namespace
