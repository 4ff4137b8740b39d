// KCDSA signing and verification: every hash on both built-in sets, the
// signature value's codec, and the keys and values that must be refused.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "pubkey/dsa/dl_keys.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "support/range_injection.h"
#include "support/seeded_random.h"

namespace {

using tk_test::Bytes;
using tk_test::bytes_of;
using tk_test::DlKey;
using tk_test::MpValue;
using tk_test::to_hex;

constexpr PK_HASH_ID kHashIds[] = {PK_HASH_SHA1, PK_HASH_HAS160, PK_HASH_SHA256};

const Bytes kMessage = bytes_of("This is a test message for KCDSA usage!");

// One key pair on each built-in set, made once.
class KcdsaSignatures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (int i = 0; i < 2; ++i) {
      keys_[i] = std::make_unique<DlKey>();
      ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(*keys_[i], 0, i == 0 ? 160 : 256), 1);
    }
  }
  static void TearDownTestSuite() {
    for (auto& k : keys_) k.reset();
  }
  static KCDSA_KEY* key1024() { return *keys_[0]; }
  static KCDSA_KEY* key2048() { return *keys_[1]; }

  static Bytes sign(PK_HASH_ID hashId, const Bytes& message, KCDSA_KEY* key) {
    Bytes signature(KCDSA_MAX_SIGNATURE_OCTETS);
    int32_t length = 0;
    EXPECT_EQ(KCDSA_Sign(hashId, message.data(), static_cast<int32_t>(message.size()),
                         signature.data(), &length, key),
              1);
    signature.resize(static_cast<std::size_t>(length));
    return signature;
  }
  static int verify(PK_HASH_ID hashId, const Bytes& message, const Bytes& signature,
                    KCDSA_KEY* key) {
    return KCDSA_Verify(hashId, message.data(), static_cast<int32_t>(message.size()),
                        signature.data(), static_cast<int32_t>(signature.size()), key);
  }

 private:
  static std::unique_ptr<DlKey> keys_[2];
};

std::unique_ptr<DlKey> KcdsaSignatures::keys_[2];

struct Fields {
  Bytes r, s;
};

Fields decode(const Bytes& signature) {
  std::array<uint8_t, KCDSA_MAX_FIELD_OCTETS> r{}, s{};
  int32_t rLength = 0, sLength = 0;
  EXPECT_EQ(KCDSA_DecodeSignature(r.data(), &rLength, s.data(), &sLength, signature.data(),
                                  static_cast<int32_t>(signature.size())),
            1);
  return {Bytes(r.begin(), r.begin() + rLength), Bytes(s.begin(), s.begin() + sLength)};
}

using tk_test::kcdsa_signature;

TEST_F(KcdsaSignatures, EveryHashOnBothSets) {
  for (KCDSA_KEY* key : {key1024(), key2048()}) {
    for (const PK_HASH_ID hashId : kHashIds) {
      SCOPED_TRACE(testing::Message()
                   << "q " << MP_BitLength(&key->q) << " bits, hash id " << hashId);
      const Bytes signature = sign(hashId, kMessage, key);
      const Fields f = decode(signature);
      // r is the whole digest whatever the size of q: 32 octets for
      // SHA-256 under 1024/160 too, 20 for SHA-1 under 2048/256.
      EXPECT_EQ(f.r.size(), hashId == PK_HASH_SHA256 ? 32u : 20u);
      EXPECT_EQ(signature.size(), f.r.size() + f.s.size() + 7 + ((f.s[0] & 0x80) != 0 ? 1 : 0));
      EXPECT_EQ(verify(hashId, kMessage, signature, key), 1);

      // Any change of the message, of r or of s spoils it, as does another
      // hash.
      Bytes message = kMessage;
      message[5] ^= 0x01;
      EXPECT_EQ(verify(hashId, message, signature, key), 0);
      for (const std::size_t at : {std::size_t{5}, signature.size() - 1}) {
        Bytes changed = signature;
        changed[at] ^= 0x40;
        EXPECT_EQ(verify(hashId, kMessage, changed, key), 0) << at;
      }
      const PK_HASH_ID other = hashId == PK_HASH_SHA1 ? PK_HASH_HAS160 : PK_HASH_SHA1;
      EXPECT_EQ(verify(other, kMessage, signature, key), 0);
    }
  }
}

TEST_F(KcdsaSignatures, EmptyMessage) {
  const Bytes empty;
  const Bytes signature = sign(PK_HASH_HAS160, empty, key1024());
  EXPECT_EQ(KCDSA_Verify(PK_HASH_HAS160, nullptr, 0, signature.data(),
                         static_cast<int32_t>(signature.size()), key1024()),
            1);
}

TEST_F(KcdsaSignatures, OnlyHashIdsTwoFiveAndSix) {
  const Bytes signature = sign(PK_HASH_SHA1, kMessage, key1024());
  for (const PK_HASH_ID hashId : {0, 1, 3, 4, 7, 8, -1}) {
    std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> out{};
    int32_t length = 0;
    EXPECT_EQ(KCDSA_Sign(hashId, kMessage.data(), static_cast<int32_t>(kMessage.size()), out.data(),
                         &length, key1024()),
              0)
        << hashId;
    EXPECT_EQ(verify(hashId, kMessage, signature, key1024()), 0) << hashId;
  }
}

// Keys and nonces with leading zero octets in z or in W: z is the whole
// 64-octet block and W is as many octets as p when signing; a signature by
// a peer that drops those octets from both verifies too.
struct LeadingZeroCase {
  const char* what;
  int32_t qBits;
  PK_HASH_ID hashId;
  const char* x;
  const char* k;
  bool shortZ;  // else W is shorter than p
};
constexpr LeadingZeroCase kLeadingZeroCases[] = {
    {"1024/160 HAS-160, z begins with 00", 160, PK_HASH_HAS160, "d9", "0123456789", true},
    {"1024/160 HAS-160, W below 2^1016", 160, PK_HASH_HAS160, "02", "01ff", false},
    {"2048/256 SHA-256, z begins with 00", 256, PK_HASH_SHA256, "0d", "0123456789", true},
    {"2048/256 SHA-256, W below 2^2040", 256, PK_HASH_SHA256, "02", "0222", false},
};

using kcdsa::detail::Form;

// The signature value of nonce k with z hashed in zForm and W in wForm.
Bytes sign_in_forms(Form zForm, Form wForm, PK_HASH_ID hashId, const Bytes& k,
                    const KCDSA_KEY* key) {
  const int32_t hlen = kcdsa::detail::hash_length(hashId);
  std::array<uint8_t, kcdsa::detail::kMaxZOctets> z{};
  std::array<uint8_t, 32> h{}, r{};
  const int32_t zLength = kcdsa::detail::z_octets(&key->y, zForm, z.data());
  EXPECT_TRUE(kcdsa::detail::message_hash(hashId, {z.data(), static_cast<std::size_t>(zLength)},
                                          kMessage, h.data()));
  MpValue kValue, w, e, d, s;
  EXPECT_TRUE(tk_test::load(kValue, k));
  EXPECT_EQ(MP_ModExp(w, &key->g, kValue, &key->p), 1);
  EXPECT_TRUE(kcdsa::detail::witness_hash({hashId, hlen, wForm}, w, &key->p, r.data()));
  EXPECT_TRUE(kcdsa::detail::challenge(e, r.data(), h.data(), hlen, &key->q));
  EXPECT_EQ(MP_SubMod(d, kValue, e, &key->q), 1);
  EXPECT_EQ(MP_ModMul(s, &key->x, d, &key->q), 1);
  Bytes sOctets = tk_test::octets(s);
  if ((sOctets[0] & 0x80) != 0) sOctets.insert(sOctets.begin(), 0x00);
  return kcdsa_signature(Bytes(r.begin(), r.begin() + hlen), sOctets);
}

TEST_F(KcdsaSignatures, LeadingZeroOctetsOfZAndW) {
  for (const LeadingZeroCase& c : kLeadingZeroCases) {
    SCOPED_TRACE(c.what);
    DlKey key;
    ASSERT_EQ(KCDSA_LoadDefaultParams(key, c.qBits), 1);
    ASSERT_TRUE(tk_test::load(&key->x, tk_test::from_hex(c.x)));
    ASSERT_TRUE(kcdsa::detail::public_value(&key->y, &key->x, &key->p, &key->q, &key->g));
    const Bytes k = tk_test::from_hex(c.k);
    // The case is what it claims to be.
    std::array<uint8_t, kcdsa::detail::kMaxZOctets> z{};
    EXPECT_EQ(
        kcdsa::detail::z_octets(&key->y, Form::kStripped, z.data()) < kcdsa::detail::kMaxZOctets,
        c.shortZ);
    EXPECT_EQ(kcdsa::detail::z_octets(&key->y, Form::kStandard, z.data()),
              kcdsa::detail::kMaxZOctets);
    MpValue kValue, w;
    ASSERT_TRUE(tk_test::load(kValue, k));
    ASSERT_EQ(MP_ModExp(w, &key->g, kValue, &key->p), 1);
    if (!c.shortZ) {
      EXPECT_LE(MP_BitLength(w), MP_BitLength(&key->p) - 8);
    }

    Bytes signature;
    {
      tk_test::ScopedRangeValues nonce({k});
      signature = sign(c.hashId, kMessage, key);
    }
    const Bytes standard = sign_in_forms(Form::kStandard, Form::kStandard, c.hashId, k, key);
    const Bytes stripped = sign_in_forms(Form::kStripped, Form::kStripped, c.hashId, k, key);
    EXPECT_EQ(to_hex(signature), to_hex(standard));
    EXPECT_NE(to_hex(signature), to_hex(stripped));
    EXPECT_EQ(verify(c.hashId, kMessage, standard, key), 1);
    EXPECT_EQ(verify(c.hashId, kMessage, stripped, key), 1);
    Bytes message = kMessage;
    message[0] ^= 0x01;
    EXPECT_EQ(verify(c.hashId, message, stripped, key), 0);
  }
}

// With leading zero octets in both z and W (x = d9, k = 1ff), the two
// forms verify and the mixes of them do not: the verifier takes exactly
// two readings.
TEST_F(KcdsaSignatures, MixedFormsAreRefused) {
  DlKey key;
  ASSERT_EQ(KCDSA_LoadDefaultParams(key, 160), 1);
  ASSERT_TRUE(tk_test::load(&key->x, tk_test::from_hex("d9")));
  ASSERT_TRUE(kcdsa::detail::public_value(&key->y, &key->x, &key->p, &key->q, &key->g));
  const Bytes k = tk_test::from_hex("01ff");
  for (const PK_HASH_ID hashId : kHashIds) {
    SCOPED_TRACE(hashId);
    EXPECT_EQ(verify(hashId, kMessage,
                     sign_in_forms(Form::kStandard, Form::kStandard, hashId, k, key), key),
              1);
    EXPECT_EQ(verify(hashId, kMessage,
                     sign_in_forms(Form::kStripped, Form::kStripped, hashId, k, key), key),
              1);
    EXPECT_EQ(verify(hashId, kMessage,
                     sign_in_forms(Form::kStripped, Form::kStandard, hashId, k, key), key),
              0);
    EXPECT_EQ(verify(hashId, kMessage,
                     sign_in_forms(Form::kStandard, Form::kStripped, hashId, k, key), key),
              0);
  }
}

// The INTEGER s takes a 00 in front exactly when its top bit is set, and is
// shorter when its top octets are zero. Such s are made by choosing x for a
// fixed k (the public value then does not match x: only the encoding is
// looked at).
TEST_F(KcdsaSignatures, EveryLengthOfS) {
  DlKey key;
  ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(key, 0, 160), 1);
  const Bytes k = tk_test::from_hex("0123456789abcdef0123456789abcdef01234567");
  MpValue kValue, w, e, d, dInv;
  ASSERT_TRUE(tk_test::load(kValue, k));
  std::array<uint8_t, kcdsa::detail::kMaxZOctets> z{};
  std::array<uint8_t, 32> h{}, r{};
  const int32_t zLength = kcdsa::detail::z_octets(&key->y, Form::kStandard, z.data());
  ASSERT_TRUE(kcdsa::detail::message_hash(
      PK_HASH_HAS160, {z.data(), static_cast<std::size_t>(zLength)}, kMessage, h.data()));
  ASSERT_EQ(MP_ModExp(w, &key->g, kValue, &key->p), 1);
  const kcdsa::detail::Witness witness{PK_HASH_HAS160, 20, Form::kStandard};
  ASSERT_TRUE(kcdsa::detail::witness_hash(witness, w, &key->p, r.data()));
  ASSERT_TRUE(kcdsa::detail::challenge(e, r.data(), h.data(), 20, &key->q));
  ASSERT_EQ(MP_SubMod(d, kValue, e, &key->q), 1);
  ASSERT_EQ(MP_ModInverse(dInv, d, &key->q), 1);

  for (const char* target :
       {"01", "7f", "80", "ff", "0100", "7fffffffffffffffffffffffffffffffffffff",
        "80000000000000000000000000000000000000", "c3ddd3717bf05b8f8dd725c162f0b9432c6f77fa"}) {
    SCOPED_TRACE(target);
    MpValue s;
    ASSERT_TRUE(tk_test::load(s, tk_test::from_hex(target)));
    ASSERT_EQ(MP_ModMul(&key->x, s, dInv, &key->q), 1);
    Bytes signature;
    {
      tk_test::ScopedRangeValues nonce({k});
      signature = sign(PK_HASH_HAS160, kMessage, key);
    }
    const Bytes sOctets = tk_test::from_hex(target);
    Bytes expected{0x30, 0, 0x03, 21, 0x00};
    expected.insert(expected.end(), r.begin(), r.begin() + 20);
    const bool pad = (sOctets[0] & 0x80) != 0;
    expected.push_back(0x02);
    expected.push_back(static_cast<uint8_t>(sOctets.size() + (pad ? 1 : 0)));
    if (pad) expected.push_back(0x00);
    expected.insert(expected.end(), sOctets.begin(), sOctets.end());
    expected[1] = static_cast<uint8_t>(expected.size() - 2);
    EXPECT_EQ(to_hex(signature), to_hex(expected));
    EXPECT_EQ(to_hex(decode(signature).s), target);
  }
}

// Signature values with r and s of every length from 0 to 34 octets: only
// 1 to 32 octets each decode, and nothing is read or written beyond them.
TEST(KcdsaSignatureCodec, FieldsOfEveryLength) {
  tk_test::SeededRandom random(10);
  for (std::size_t rLength = 0; rLength <= 34; ++rLength) {
    for (std::size_t sLength = 0; sLength <= 34; ++sLength) {
      Bytes r = random.bytes(rLength), s = random.bytes(sLength);
      if (!s.empty()) s[0] = static_cast<uint8_t>((s[0] & 0x7F) | 0x01);  // minimal, positive
      const Bytes signature = kcdsa_signature(r, s);
      std::array<uint8_t, KCDSA_MAX_FIELD_OCTETS + 1> rOut{}, sOut{};
      int32_t rOutLength = -1, sOutLength = -1;
      const bool good = rLength >= 1 && rLength <= 32 && sLength >= 1 && sLength <= 32;
      ASSERT_EQ(KCDSA_DecodeSignature(rOut.data(), &rOutLength, sOut.data(), &sOutLength,
                                      signature.data(), static_cast<int32_t>(signature.size())),
                good ? 1 : 0)
          << rLength << " " << sLength;
      if (good) {
        EXPECT_EQ(to_hex({rOut.data(), static_cast<std::size_t>(rOutLength)}), to_hex(r));
        EXPECT_EQ(to_hex({sOut.data(), static_cast<std::size_t>(sOutLength)}), to_hex(s));
      } else {
        EXPECT_EQ(rOutLength, -1);
      }
      EXPECT_EQ(rOut[KCDSA_MAX_FIELD_OCTETS], 0);
      EXPECT_EQ(sOut[KCDSA_MAX_FIELD_OCTETS], 0);
    }
  }
}

TEST(KcdsaSignatureCodec, MalformedValues) {
  const Bytes r(20, 0xA1), s(20, 0x5B);
  const Bytes good = kcdsa_signature(r, s);
  auto with = [&](std::size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  Bytes trailing = good;
  trailing.push_back(0x00);
  Bytes noUnusedBits{0x30, 44, 0x03, 20};  // the BIT STRING's first octet is r's
  noUnusedBits.insert(noUnusedBits.end(), r.begin(), r.end());
  noUnusedBits.insert(noUnusedBits.end(), {0x02, 20});
  noUnusedBits.insert(noUnusedBits.end(), s.begin(), s.end());
  // s with a 00 in front: needed before a top bit, else a second encoding.
  auto s_after_zero = [&](uint8_t first) {
    Bytes content{0x00, first};
    content.insert(content.end(), 31, 0x77);
    return kcdsa_signature(r, content);
  };
  Bytes longForm{0x30, 46, 0x03, 0x81, 21, 0x00};
  longForm.insert(longForm.end(), r.begin(), r.end());
  longForm.insert(longForm.end(), {0x02, 20});
  longForm.insert(longForm.end(), s.begin(), s.end());
  Bytes negative = kcdsa_signature(r, Bytes(20, 0xB4));

  struct Case {
    const char* name;
    Bytes signature;
    int result;
    std::size_t rLength;
  };
  const Case cases[] = {
      {"well formed", good, 1, 20},
      {"s of 32 octets after the 00 its top bit needs", s_after_zero(0x80), 1, 20},
      {"s of zero", kcdsa_signature(r, {0x00}), 1, 20},
      {"BIT STRING without its unused-bits octet", noUnusedBits, 0, 0},
      {"BIT STRING with unused bits", with(4, 0x01), 0, 0},
      {"BIT STRING of no r", kcdsa_signature({}, s), 0, 0},
      {"s with a 00 it does not need", s_after_zero(0x77), 0, 0},
      {"s negative", negative, 0, 0},
      {"one octet more", trailing, 0, 0},
      {"one octet less", Bytes(good.begin(), good.end() - 1), 0, 0},
      {"SEQUENCE tag", with(0, 0x31), 0, 0},
      {"SEQUENCE length short", with(1, static_cast<uint8_t>(good[1] - 1)), 0, 0},
      {"SEQUENCE length long", with(1, static_cast<uint8_t>(good[1] + 1)), 0, 0},
      {"BIT STRING tag", with(2, 0x04), 0, 0},
      {"BIT STRING past the end", with(3, 0x7F), 0, 0},
      {"BIT STRING long form", longForm, 0, 0},
      {"INTEGER tag", with(25, 0x03), 0, 0},
      {"INTEGER long form", with(26, 0x81), 0, 0},
      {"INTEGER short of the end", with(26, 19), 0, 0},
      {"header only", Bytes{0x30, 0x02, 0x03, 0x00}, 0, 0},
      {"three octets", Bytes{0x30, 0x01, 0x03}, 0, 0},
      {"empty", Bytes{}, 0, 0},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, KCDSA_MAX_FIELD_OCTETS> rOut{}, sOut{};
    int32_t rLength = 0, sLength = 0;
    EXPECT_EQ(KCDSA_DecodeSignature(rOut.data(), &rLength, sOut.data(), &sLength,
                                    c.signature.data(), static_cast<int32_t>(c.signature.size())),
              c.result)
        << c.name;
    if (c.result == 1) {
      EXPECT_EQ(static_cast<std::size_t>(rLength), c.rLength) << c.name;
    }
  }
}

// The range checks of a signing key: a private value outside [1, q - 1]
// (zero would make every s zero, so that the signer drew for ever) or a
// missing parameter is refused at once.
TEST_F(KcdsaSignatures, SignerRefusesBrokenKeys) {
  MpValue qPlusOne;
  MP_AddWord(qPlusOne, &key1024()->q, 1);
  struct Case {
    const char* name;
    void (*spoil)(KCDSA_KEY* key, const MP_INT* qPlusOne);
  };
  const Case cases[] = {
      {"x = 0", [](KCDSA_KEY* k, const MP_INT*) { MP_SetWord(&k->x, 0); }},
      {"x = q", [](KCDSA_KEY* k, const MP_INT*) { MP_Copy(&k->x, &k->q); }},
      {"x = q + 1", [](KCDSA_KEY* k, const MP_INT* q1) { MP_Copy(&k->x, q1); }},
      {"no p", [](KCDSA_KEY* k, const MP_INT*) { MP_SetWord(&k->p, 0); }},
      {"no q", [](KCDSA_KEY* k, const MP_INT*) { MP_SetWord(&k->q, 0); }},
      {"no g", [](KCDSA_KEY* k, const MP_INT*) { MP_SetWord(&k->g, 0); }},
      {"g = 1", [](KCDSA_KEY* k, const MP_INT*) { MP_SetWord(&k->g, 1); }},
      {"g = p", [](KCDSA_KEY* k, const MP_INT*) { MP_Copy(&k->g, &k->p); }},
      {"q of 257 bits", [](KCDSA_KEY* k, const MP_INT*) { MP_ShiftLeft(&k->q, &k->q, 97); }},
  };
  for (const Case& c : cases) {
    DlKey key;
    for (auto member : {&DSA_KEY::x, &DSA_KEY::y, &DSA_KEY::p, &DSA_KEY::q, &DSA_KEY::g}) {
      MP_Copy(&(key.get()->*member), &(key1024()->*member));
    }
    c.spoil(key, qPlusOne);
    std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> out{};
    int32_t length = 0;
    EXPECT_EQ(KCDSA_Sign(PK_HASH_HAS160, kMessage.data(), static_cast<int32_t>(kMessage.size()),
                         out.data(), &length, key),
              0)
        << c.name;
    const std::array<uint8_t, 20> hash{};
    EXPECT_EQ(KCDSA_CspSignDigest(hash.data(), 20, out.data(), &length, key), 0) << c.name;
  }
}

// Substituted public values or generators under which the verification
// equation holds for a signature made without the private key: with y or g
// worth 0 mod p, W' is 0 and r = H(empty) passes for any message; with g = 1,
// W' = y^s for an s of the forger's choice. The equation alone accepts each
// of them; the verifier refuses the key before it gets there.
TEST_F(KcdsaSignatures, VerifierRefusesDegenerateKeys) {
  KCDSA_KEY* honest = key1024();
  const PK_HASH_ID hashId = PK_HASH_SHA1;
  Bytes emptyHash(20);
  ASSERT_EQ(PK_HashById(hashId, nullptr, 0, emptyHash.data(), 20), 20);
  MpValue ys;  // y^1, for the g = 1 forgery with s = 1
  MP_Copy(ys, &honest->y);
  Bytes yHash(20);
  const Bytes yOctets = tk_test::octets(ys);
  ASSERT_EQ(
      PK_HashById(hashId, yOctets.data(), static_cast<int32_t>(yOctets.size()), yHash.data(), 20),
      20);

  MpValue pPlusG;
  MP_Add(pPlusG, &honest->p, &honest->g);
  struct Case {
    const char* name;
    const MP_INT* y;
    const MP_INT* g;
    Bytes r;
  };
  MpValue zero, one;
  MP_SetWord(one, 1);
  const Case cases[] = {
      {"y = 0", zero, &honest->g, emptyHash}, {"y = p", &honest->p, &honest->g, emptyHash},
      {"g = 0", &honest->y, zero, emptyHash}, {"g = p", &honest->y, &honest->p, emptyHash},
      {"g = 1", &honest->y, one, yHash},
  };
  for (const Case& c : cases) {
    DlKey key;
    MP_Copy(&key->p, &honest->p);
    MP_Copy(&key->q, &honest->q);
    MP_Copy(&key->y, c.y);
    MP_Copy(&key->g, c.g);
    const Bytes forged = kcdsa_signature(c.r, {0x01});
    // h as the verifier computes it, from the substituted y, in the form
    // without leading zero octets (which the verifier also takes): there
    // W' = 0 hashes as nothing.
    std::array<uint8_t, 64> z{};
    std::array<uint8_t, 20> h{};
    const int32_t zLength = kcdsa::detail::z_octets(&key->y, Form::kStripped, z.data());
    ASSERT_TRUE(kcdsa::detail::message_hash(hashId, {z.data(), static_cast<std::size_t>(zLength)},
                                            kMessage, h.data()));
    EXPECT_TRUE(kcdsa::detail::verify_equation({hashId, 20, Form::kStripped}, h.data(), c.r.data(),
                                               one, key))
        << c.name;
    EXPECT_EQ(verify(hashId, kMessage, forged, key), 0) << c.name;
  }
  // g beyond p with the residue of the honest g: same equation, refused.
  DlKey key;
  MP_Copy(&key->p, &honest->p);
  MP_Copy(&key->q, &honest->q);
  MP_Copy(&key->y, &honest->y);
  MP_Copy(&key->g, pPlusG);
  EXPECT_EQ(verify(hashId, kMessage, sign(hashId, kMessage, honest), key), 0);
}

// s and s + q satisfy the same equation (y has order q): only 0 < s < q is
// taken, and r must be a whole digest.
TEST_F(KcdsaSignatures, VerifierTakesOneFormOfEachSignature) {
  KCDSA_KEY* key = key1024();
  const Bytes signature = sign(PK_HASH_HAS160, kMessage, key);
  const Fields f = decode(signature);
  MpValue s, sPlusQ;
  ASSERT_TRUE(tk_test::load(s, f.s));
  MP_Add(sPlusQ, s, &key->q);
  const Bytes bigS = tk_test::octets(sPlusQ);
  if (bigS.size() <= KCDSA_MAX_FIELD_OCTETS && (bigS[0] & 0x80) == 0) {
    EXPECT_EQ(verify(PK_HASH_HAS160, kMessage, kcdsa_signature(f.r, bigS), key), 0);
  }
  std::array<uint8_t, kcdsa::detail::kMaxZOctets> z{};
  std::array<uint8_t, 20> h{};
  const int32_t zLength = kcdsa::detail::z_octets(&key->y, Form::kStandard, z.data());
  ASSERT_TRUE(kcdsa::detail::message_hash(
      PK_HASH_HAS160, {z.data(), static_cast<std::size_t>(zLength)}, kMessage, h.data()));
  EXPECT_TRUE(kcdsa::detail::verify_equation({PK_HASH_HAS160, 20, Form::kStandard}, h.data(),
                                             f.r.data(), sPlusQ, key));
  EXPECT_EQ(verify(PK_HASH_HAS160, kMessage, kcdsa_signature(f.r, {0x00}), key), 0);
  EXPECT_EQ(verify(PK_HASH_HAS160, kMessage,
                   kcdsa_signature(Bytes(f.r.begin(), f.r.end() - 1), f.s), key),
            0);
  Bytes longR = f.r;
  longR.push_back(0x00);
  EXPECT_EQ(verify(PK_HASH_HAS160, kMessage, kcdsa_signature(longR, f.s), key), 0);
}

// The hash-value form of the crypto service layer.
TEST_F(KcdsaSignatures, HashValueForm) {
  Bytes hash(20);
  ASSERT_EQ(PK_HashById(PK_HASH_HAS160, kMessage.data(), static_cast<int32_t>(kMessage.size()),
                        hash.data(), 20),
            20);
  for (KCDSA_KEY* key : {key1024(), key2048()}) {
    for (const std::size_t length : {std::size_t{20}, std::size_t{16}}) {
      SCOPED_TRACE(testing::Message() << MP_BitLength(&key->q) << " " << length);
      std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> signature{};
      int32_t signatureLength = 0;
      ASSERT_EQ(KCDSA_CspSignDigest(hash.data(), static_cast<int32_t>(length), signature.data(),
                                    &signatureLength, key),
                1);
      // s is odd, prime to p - 1.
      EXPECT_EQ(signature[static_cast<std::size_t>(signatureLength - 1)] & 1, 1);
      EXPECT_EQ(KCDSA_CspVerifyDigest(hash.data(), static_cast<int32_t>(length), signature.data(),
                                      signatureLength, key),
                1);
      Bytes other(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(length));
      other.back() ^= 0x01;
      EXPECT_EQ(KCDSA_CspVerifyDigest(other.data(), static_cast<int32_t>(length), signature.data(),
                                      signatureLength, key),
                0);
      signature[static_cast<std::size_t>(signatureLength - 1)] ^= 0x02;
      EXPECT_EQ(KCDSA_CspVerifyDigest(hash.data(), static_cast<int32_t>(length), signature.data(),
                                      signatureLength, key),
                0);
    }
  }
  const Bytes longer(21, 0x11);
  std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> signature{};
  int32_t length = 0;
  EXPECT_EQ(KCDSA_CspSignDigest(longer.data(), 21, signature.data(), &length, key2048()), 0);
  EXPECT_EQ(KCDSA_CspSignDigest(longer.data(), 0, signature.data(), &length, key2048()), 0);
}

// r is cut to the hash value's length: a hash value shorter than 16
// octets would leave r short enough to match by chance (1 time in 256 for
// one octet), so both directions refuse it, even with a signature that a
// 16-octet value accepts.
TEST_F(KcdsaSignatures, HashValueFormRefusesShortValues) {
  const Bytes hash(20, 0x5A);
  std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> signature{};
  int32_t length = 0;
  ASSERT_EQ(KCDSA_CspSignDigest(hash.data(), 16, signature.data(), &length, key2048()), 1);
  for (const int32_t shorter : {15, 8, 1}) {
    SCOPED_TRACE(shorter);
    int32_t refused = -7;
    EXPECT_EQ(KCDSA_CspSignDigest(hash.data(), shorter, signature.data(), &refused, key2048()), 0);
    EXPECT_EQ(refused, -7);
    EXPECT_EQ(KCDSA_CspVerifyDigest(hash.data(), shorter, signature.data(), length, key2048()), 0);
  }
}

}  // namespace
