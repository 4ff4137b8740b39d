// DSA: the FIPS 186-2 signatures reproduced from their k, generation, the
// key forms, and the values a signer and a verifier must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "pubkey/der/der.h"
#include "pubkey/dsa/dl_keys.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/prime/prime.h"
#include "pubkey/rsa/pkcs1.h"
#include "support/der_mutations.h"
#include "support/range_injection.h"

namespace {

using tk_test::Bytes;
using tk_test::DlKey;
using tk_test::dsa_sign;
using tk_test::dsa_verify;
using tk_test::from_hex;
using tk_test::MpValue;
using tk_test::to_hex;

Bytes sha1(const Bytes& message) {
  Bytes digest(20);
  EXPECT_EQ(PK_HashById(PK_HASH_SHA1, message.data(), static_cast<int32_t>(message.size()),
                        digest.data(), 20),
            20);
  return digest;
}

// SEQUENCE {INTEGER r, INTEGER s}.
Bytes signature_of(const MP_INT* r, const MP_INT* s) {
  const MP_INT* const values[] = {r, s};
  // The call with a null output only measures; the second writes into a buffer of exactly that
  // size.
  Bytes out(static_cast<std::size_t>(DER_EncodeIntegers(values, 2, nullptr)));
  DER_EncodeIntegers(values, 2, out.data());
  return out;
}

// Copies the integers one by one: a record's members point into the record, so a plain struct copy
// would leave them pointing at the source. The target must already be initialised.
void copy_key(DSA_KEY* to, DSA_KEY* from) {
  for (auto member : {&DSA_KEY::x, &DSA_KEY::y, &DSA_KEY::p, &DSA_KEY::q, &DSA_KEY::g}) {
    MP_Copy(&(to->*member), &(from->*member));
  }
}

TEST(DsaVectors, Fips186SignaturesFromTheirK) {
  const auto cases = tk_test::load_vectors("pubkey/dsa-fips186-2.txt");
  // The first case holds the shared P, Q and G; each of the other eight brings its own X, Y, K, R,
  // S and message.
  ASSERT_EQ(cases.size(), 9u);
  const tk_test::VectorCase& params = cases.front();
  ASSERT_TRUE(params.has("P"));
  for (std::size_t i = 1; i < cases.size(); ++i) {
    const tk_test::VectorCase& c = cases[i];
    SCOPED_TRACE(c.where());
    DlKey key;
    tk_test::load_key(key, params);
    ASSERT_TRUE(tk_test::load(&key->x, c.bytes("X")) && tk_test::load(&key->y, c.bytes("Y")));
    MpValue y, r, s;
    // Recomputing y = g^x mod p ties the file's X to its Y, so a mismatch shows up here and not as
    // a puzzling signature failure.
    ASSERT_EQ(MP_ModExp(y, &key->g, &key->x, &key->p), 1);
    EXPECT_EQ(MP_Compare(y, &key->y), 0);
    ASSERT_TRUE(tk_test::load(r, c.bytes("R")) && tk_test::load(s, c.bytes("S")));
    const Bytes expected = signature_of(r, s);
    const Bytes digest = sha1(c.bytes("Msg"));
    Bytes signature;
    {
      // The braces end the injection right after the signing, so K serves this one signature.
      // Without it r and s would depend on a k drawn at signing time and could not be compared
      // with the file.
      tk_test::ScopedRangeValues nonce({c.bytes("K")});
      signature = dsa_sign(digest, key);
    }
    EXPECT_EQ(to_hex(signature), to_hex(expected));
    EXPECT_EQ(dsa_verify(digest, expected, key), 1);
    Bytes other = digest;
    // The top bit of the digest lies among the leftmost 160, so flipping it changes the number
    // that was signed.
    other[0] ^= 0x80;
    EXPECT_EQ(dsa_verify(other, expected, key), 0);
  }
}

// The tests below share one key pair, so none may change it: a test that needs a damaged key makes
// its own with copy_key().
class DsaKeys : public testing::Test {
 protected:
  // One small key pair, made once: 512/160 is enough to exercise the
  // generator and keeps the sanitizer builds quick.
  static void SetUpTestSuite() {
    key_ = std::make_unique<DlKey>();
    ASSERT_EQ(DSA_GenerateParamsAndKey(*key_, 512, 160), 1);
  }
  static void TearDownTestSuite() { key_.reset(); }
  static DSA_KEY* key() { return *key_; }

 private:
  static std::unique_ptr<DlKey> key_;
};

std::unique_ptr<DlKey> DsaKeys::key_;

TEST_F(DsaKeys, GeneratedKeyPair) {
  DSA_KEY* k = key();
  EXPECT_EQ(MP_BitLength(&k->p), 512);
  EXPECT_EQ(MP_BitLength(&k->q), 160);
  EXPECT_EQ(MP_IsProbablePrime(&k->p, 10), 1);
  EXPECT_EQ(MP_IsProbablePrime(&k->q, 10), 1);
  MpValue t;
  // q must divide p - 1, so the remainder is zero, which shows as a bit length of 0.
  MP_SubWord(t, &k->p, 1);
  ASSERT_EQ(MP_Mod(t, t, &k->q), 1);
  EXPECT_EQ(MP_BitLength(t), 0);
  // g^q = 1 mod p means that the order of g divides q. As q is prime, that order is q unless g
  // itself is 1.
  ASSERT_EQ(MP_ModExp(t, &k->g, &k->q, &k->p), 1);
  EXPECT_EQ(t.hex(), "1");
  ASSERT_EQ(MP_ModExp(t, &k->g, &k->x, &k->p), 1);
  EXPECT_EQ(MP_Compare(t, &k->y), 0);

  DlKey refused;
  // Each pair spoils one size of a combination that works elsewhere: q of 63 or 257 bits, or p of
  // 321 or 4801 bits.
  for (const auto& [L, N] :
       {std::pair{512, 63}, std::pair{1024, 257}, std::pair{321, 160}, std::pair{4801, 160}}) {
    EXPECT_EQ(DSA_GenerateParamsAndKey(refused, L, N), 0) << L << "/" << N;
  }
  // After four refusals p is still zero, so a refused request has left no modulus behind in the
  // record.
  EXPECT_EQ(MP_BitLength(&refused->p), 0);
}

// Twenty octets are exactly the 160 bits of q, so no digest here is cut, and the empty one must
// sign and verify too.
TEST_F(DsaKeys, SignaturesOverDigestsUpToTheSizeOfQ) {
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, std::size_t{19}, std::size_t{20}}) {
    const Bytes digest(length, 0xC7);
    const Bytes signature = dsa_sign(digest, key());
    EXPECT_EQ(dsa_verify(digest, signature, key()), 1) << length;
    Bytes changed = signature;
    // The last octet of the signature is the lowest of s. Changing it leaves tags and lengths
    // intact, so the refusal comes from the arithmetic and not from the DER reader.
    changed.back() ^= 0x01;
    EXPECT_EQ(dsa_verify(digest, changed, key()), 0) << length;
  }
}

// A digest longer than q counts by its leftmost bits, as many as q has
// (FIPS 186-4): a SHA-256 digest under a 160-bit q is its first 20 octets.
TEST_F(DsaKeys, LongerDigestsCountByTheirLeftmostBits) {
  const Bytes digest = from_hex("c7c6c5c4c3c2c1c0bfbebdbcbbbab9b8b7b6b5b4b3b2b1b0afaeadacabaaa9a8");
  const Bytes leftmost(digest.begin(), digest.begin() + 20);
  for (const std::size_t length : {std::size_t{21}, std::size_t{32}}) {
    SCOPED_TRACE(length);
    const Bytes longer(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(length));
    const Bytes signature = dsa_sign(longer, key());
    EXPECT_EQ(dsa_verify(longer, signature, key()), 1);
    // A signature over the long digest must verify over its first 20 octets, and the next check
    // goes the other way. Signer and verifier therefore cut alike; a pair that both cut wrongly in
    // the same way would still pass the plain round trip above.
    EXPECT_EQ(dsa_verify(leftmost, signature, key()), 1);
    EXPECT_EQ(dsa_verify(longer, dsa_sign(leftmost, key()), key()), 1);
    Bytes changed = longer;
    changed.back() ^= 0x01;  // beyond q's bits: not part of m
    EXPECT_EQ(dsa_verify(changed, signature, key()), 1);
    // Octet 19 is the last of the first 20, so its lowest bit is the last of the 160 that count.
    // The earlier change beyond them stays in place and plays no part.
    changed[19] ^= 0x01;
    EXPECT_EQ(dsa_verify(changed, signature, key()), 0);
  }
}

// With q of 159 bits the last bit of a 20-octet digest lies beyond q's.
TEST(DsaDigests, OrderOfBitsNotAMultipleOfEight) {
  DlKey key;
  ASSERT_EQ(DSA_GenerateParamsAndKey(key, 512, 159), 1);
  ASSERT_EQ(MP_BitLength(&key->q), 159);
  const Bytes digest(20, 0xA5);
  const Bytes signature = dsa_sign(digest, key);
  Bytes changed = digest;
  // 159 bits are 19 whole octets and the top seven bits of octet 19. Its lowest bit, 0x01, is
  // dropped and the signature still verifies; 0x02 is the last bit that counts, so flipping it
  // must break the signature.
  changed[19] ^= 0x01;
  EXPECT_EQ(dsa_verify(changed, signature, key), 1);
  changed[19] ^= 0x02;
  EXPECT_EQ(dsa_verify(changed, signature, key), 0);
  // 19 octets are 152 bits: all of them count.
  const Bytes shorter(19, 0xA5);
  // 152 bits are fewer than the 159 of q, so nothing may be shifted out, and even the lowest bit
  // of the last octet matters.
  Bytes shorterChanged = shorter;
  shorterChanged[18] ^= 0x01;
  EXPECT_EQ(dsa_verify(shorterChanged, dsa_sign(shorter, key), key), 0);
}

// Only the DER form of the signature is read; each other encoding of the
// same r and s is refused.
TEST_F(DsaKeys, OnlyDerSignatures) {
  const Bytes digest = sha1(tk_test::bytes_of("message"));
  const Bytes signature = dsa_sign(digest, key());
  // The unaltered signature must verify first; otherwise the refusals in the loop would say
  // nothing about the encoding.
  ASSERT_EQ(dsa_verify(digest, signature, key()), 1);
  for (const tk_test::NonDerForm& form : tk_test::non_der_forms(signature)) {
    EXPECT_EQ(dsa_verify(digest, form.encoding, key()), 0)
        << form.what << ": " << to_hex(form.encoding);
  }
}

TEST_F(DsaKeys, SignerRefusesPrivateValuesOutsideTheOrder) {
  // x must lie in [1, q - 1], and cases 0 and 1 sit just outside either end. With g = 1 in case 2,
  // r would be (1^k mod p) mod q = 1 whatever k is.
  for (const int c : {0, 1, 2}) {
    DlKey broken;
    copy_key(broken, key());
    if (c == 0) MP_SetWord(&broken->x, 0);
    if (c == 1) MP_Copy(&broken->x, &broken->q);
    if (c == 2) MP_SetWord(&broken->g, 1);
    std::array<uint8_t, DSA_MAX_SIGNATURE_OCTETS> out{};
    int32_t length = 0;
    const Bytes digest(20, 0x01);
    EXPECT_EQ(DSA_Sign(digest.data(), 20, out.data(), &length, broken), 0) << c;
  }
}

// r and s outside [1, q - 1], negative values and extra elements.
TEST_F(DsaKeys, VerifierTakesOnlyScalarsBelowQ) {
  const Bytes digest(20, 0x3C);
  const Bytes good = dsa_sign(digest, key());
  MpValue r, s;
  {
    // The decoder writes through these pointers, so r and s end up holding the two scalars of the
    // good signature.
    MP_INT* const values[] = {r, s};
    ASSERT_EQ(DER_DecodeIntegers(good.data(), static_cast<int32_t>(good.size()), values, 2), 1);
  }
  MpValue zero, q, rPlusQ;
  MP_Copy(q, &key()->q);
  // r + q is congruent to r modulo q, so the verification equation alone could not tell them
  // apart; only the range check can refuse it.
  MP_Add(rPlusQ, r, q);
  Bytes trailing = good;
  trailing.insert(trailing.end(), {0x02, 0x01, 0x01});
  // The outer length is mended to cover the added INTEGER, which leaves the element count as the
  // only fault. One length octet is enough: with a 160-bit q the longest signature is 48 octets,
  // and 51 with the addition.
  trailing[1] = static_cast<uint8_t>(trailing.size() - 2);
  struct Case {
    const char* name;
    Bytes signature;
  };
  const Case cases[] = {
      {"r = 0", signature_of(zero, s)},
      {"s = 0", signature_of(r, zero)},
      {"r = q", signature_of(q, s)},
      {"s = q", signature_of(r, q)},
      {"r + q", signature_of(rPlusQ, s)},
      {"a third INTEGER", trailing},
      {"one octet more",
       [&] {
         // Here the outer length stays as it was, so the added octet lies after the end of the
         // SEQUENCE.
         Bytes b = good;
         b.push_back(0);
         return b;
       }()},
  };
  EXPECT_EQ(dsa_verify(digest, good, key()), 1);
  // The good signature has just verified under the same key and digest, so each refusal is due to
  // the one change its name tells.
  for (const Case& c : cases) EXPECT_EQ(dsa_verify(digest, c.signature, key()), 0) << c.name;
  // -r, whose magnitude is r: SEQUENCE {INTEGER -r, INTEGER s}.
  Bytes minusR = tk_test::octets(r);
  // Two's complement by hand: put a 00 in front for the sign, invert each octet, then add one from
  // the right. For r = 5, 00 05 becomes FF FA and then FF FB, which is -5.
  minusR.insert(minusR.begin(), 0x00);
  for (auto& b : minusR) b = static_cast<uint8_t>(~b);
  for (std::size_t i = minusR.size(); i-- > 0;) {
    // An octet that wraps to 00 passes the carry to its left neighbour; the first that does not
    // wrap ends the addition.
    if (++minusR[i] != 0) break;
  }
  // The signature reads 30 L 02 |r| r 02 |s| s, so good[3] is the length of r and the tag of s
  // stands at 4 + good[3], at offset 25 when r takes 21 octets.
  const Bytes sPart(good.begin() + 4 + good[3], good.end());
  Bytes negative = minusR;
  negative.insert(negative.end(), sPart.begin(), sPart.end());
  // The outer length adds 2 for the tag and length octet of -r, which are not yet part of the
  // content.
  const uint8_t header[] = {0x30, static_cast<uint8_t>(negative.size() + 2), 0x02,
                            static_cast<uint8_t>(minusR.size())};
  negative.insert(negative.begin(), std::begin(header), std::end(header));
  EXPECT_EQ(dsa_verify(digest, negative, key()), 0);
}

// With y = 1 the pair r = (g^m mod p) mod q, s = 1 satisfies the
// verification equation for any digest; with g = 1, r = (y^a mod p) mod q
// and s = r / a do. The verifier refuses such keys before it computes.
TEST_F(DsaKeys, VerifierRefusesDegenerateKeys) {
  const Bytes digest(20, 0x5A);
  MpValue m, one, a, r, s, t;
  // The digest has 20 octets, as many bits as q, so it can be loaded whole as m without cutting.
  ASSERT_TRUE(tk_test::load(m, digest));
  MP_SetWord(one, 1);
  MP_SetWord(a, 12345);

  DlKey yOne;
  copy_key(yOne, key());
  MP_SetWord(&yOne->y, 1);
  // With s = 1 the exponents are m for g and r for y. As 1^r is 1, the equation reduces to r =
  // (g^m mod p) mod q, which is computed here without x.
  ASSERT_EQ(MP_ModExp(t, &yOne->g, m, &yOne->p), 1);
  ASSERT_EQ(MP_Mod(r, t, &yOne->q), 1);
  EXPECT_EQ(dsa_verify(digest, signature_of(r, one), yOne), 0);

  DlKey gOne;
  copy_key(gOne, key());
  MP_SetWord(&gOne->g, 1);
  ASSERT_EQ(MP_ModExp(t, &gOne->y, a, &gOne->p), 1);
  ASSERT_EQ(MP_Mod(r, t, &gOne->q), 1);
  // With g = 1 only the power of y is left, its exponent being r / s. Choosing s = r / a makes
  // that exponent a, so r matches whatever the digest is.
  ASSERT_EQ(MP_ModInverse(t, a, &gOne->q), 1);
  ASSERT_EQ(MP_ModMul(s, r, t, &gOne->q), 1);
  EXPECT_EQ(dsa_verify(digest, signature_of(r, s), gOne), 0);
}

TEST_F(DsaKeys, KeyFormsReadBack) {
  DSA_KEY* k = key();
  // One row for each encoding, so all three go through the same steps; members lists the values
  // that the form carries and that must come back.
  struct Form {
    const char* name;
    int32_t (*size)(const DSA_KEY*);
    int32_t (*encode)(const DSA_KEY*, uint8_t*);
    int (*decode)(DSA_KEY*, const uint8_t*, int32_t);
    std::vector<MP_INT DSA_KEY::*> members;
  };
  const Form forms[] = {
      {"private",
       DSA_PrivateKeySize,
       DSA_EncodePrivateKey,
       DSA_DecodePrivateKey,
       {&DSA_KEY::x, &DSA_KEY::y, &DSA_KEY::p, &DSA_KEY::q, &DSA_KEY::g}},
      {"public",
       DSA_PublicKeySize,
       DSA_EncodePublicKey,
       DSA_DecodePublicKey,
       {&DSA_KEY::y, &DSA_KEY::p, &DSA_KEY::q, &DSA_KEY::g}},
      {"parameters",
       DSA_ParamsSize,
       DSA_EncodeParams,
       DSA_DecodeParams,
       {&DSA_KEY::p, &DSA_KEY::q, &DSA_KEY::g}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    Bytes der(static_cast<std::size_t>(f.size(k)));
    // The encoder must report the very count that the size function promised, as the buffer has no
    // octet to spare.
    ASSERT_EQ(f.encode(k, der.data()), static_cast<int32_t>(der.size()));
    DlKey back;
    ASSERT_EQ(f.decode(back, der.data(), static_cast<int32_t>(der.size())), 1);
    for (auto member : f.members) EXPECT_EQ(MP_Compare(&(back.get()->*member), &(k->*member)), 0);
    // The SEQUENCE must hold exactly its INTEGERs.
    const std::size_t header = der[1] < 0x80 ? 2 : 2 + (der[1] & 0x7F);
    Bytes content(der.begin() + static_cast<std::ptrdiff_t>(header), der.end());
    content.insert(content.end(), {0x02, 0x01, 0x01});
    // The 8 extra octets leave room for the new tag and length. DER_PutObject moves at past what
    // it writes, and the resize below drops what is left over.
    Bytes longer(content.size() + 8);
    uint8_t* at = longer.data();
    DER_PutObject(&at, 1, static_cast<int32_t>(content.size()), DER_TAG_SEQUENCE, 0);
    at = std::copy(content.begin(), content.end(), at);
    longer.resize(static_cast<std::size_t>(at - longer.data()));
    DlKey extra;
    EXPECT_EQ(f.decode(extra, longer.data(), static_cast<int32_t>(longer.size())), 0);
    // One octet less than the SEQUENCE announces must be refused as well.
    EXPECT_EQ(f.decode(extra, der.data(), static_cast<int32_t>(der.size()) - 1), 0);
  }
  // A null key gives size 0 but -1 from the encoder, so a caller must not test both results alike.
  EXPECT_EQ(DSA_PrivateKeySize(nullptr), 0);
  EXPECT_EQ(DSA_EncodePublicKey(nullptr, nullptr), -1);
}

// A lone INTEGER is taken as y only and must leave p, q and g alone. Tag 0x22 is that of INTEGER
// with the constructed bit set, and this decoder takes it too.
TEST(DsaKeyForms, BarePublicIntegerLeavesTheParameters) {
  DlKey key;
  MP_SetWord(&key->p, 23);
  MP_SetWord(&key->q, 11);
  MP_SetWord(&key->g, 4);
  for (const Bytes& der : {from_hex("020105"), from_hex("220105")}) {
    ASSERT_EQ(DSA_DecodePublicKey(key, der.data(), static_cast<int32_t>(der.size())), 1);
    // Both sides go through hex(), so 5 and 05 compare equal. MpValue reads hex: 17 and b below
    // are the 23 and 11 set above.
    EXPECT_EQ(MpValue("5").hex(), MpValue(to_hex(tk_test::octets(&key->y))).hex());
    EXPECT_EQ(MP_Compare(&key->p, MpValue("17")), 0);
    EXPECT_EQ(MP_Compare(&key->q, MpValue("b")), 0);
    EXPECT_EQ(MP_Compare(&key->g, MpValue("4")), 0);
  }
}

// Parameters written without the members that are absent.
TEST(DsaKeyForms, ParametersSkipAbsentMembers) {
  DlKey key;
  MP_SetWord(&key->p, 23);
  MP_SetWord(&key->g, 4);
  Bytes der(static_cast<std::size_t>(DSA_ParamsSize(key)));
  ASSERT_EQ(DSA_EncodeParams(key, der.data()), static_cast<int32_t>(der.size()));
  // The unset q is left out, not written as zero: 02 01 17 and 02 01 04 make the six octets of
  // content.
  EXPECT_EQ(to_hex(der), "3006020117020104");
}

}  // namespace
