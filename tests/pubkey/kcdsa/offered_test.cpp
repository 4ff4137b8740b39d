// The further KCDSA readers, the raw hash-value verification and the key
// generators that hand back their seeds.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cipher/digest/has160.h"
#include "pubkey/common/hash_id.h"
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
using tk_test::octets;
using tk_test::to_hex;

bool same(const MP_INT* a, const MP_INT* b) { return MP_Compare(a, b) == 0; }

// 0 < x < q, y = g^(x^-1) mod p, and a signature made with it verifies.
void expect_working_pair(KCDSA_KEY* key) {
  // A zero x has no bits at all, so this and the next line together pin x to [1, q - 1].
  EXPECT_GT(MP_BitLength(&key->x), 0);
  EXPECT_LT(MP_Compare(&key->x, &key->q), 0);
  MpValue y;
  // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
  ASSERT_TRUE(kcdsa::detail::public_value(y, &key->x, &key->p, &key->q, &key->g));
  EXPECT_TRUE(same(y, &key->y));
  const Bytes message = from_hex("616263");
  std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> sig{};
  int32_t len = 0;
  ASSERT_EQ(KCDSA_Sign(PK_HASH_SHA1, message.data(), 3, sig.data(), &len, key), 1);
  EXPECT_EQ(KCDSA_Verify(PK_HASH_SHA1, message.data(), 3, sig.data(), len, key), 1);
}

// The encoders return 0 on success, where most calls in these tests return 1. The 300 octets leave
// room for the 256 octets of a 2048-bit y, its sign octet and the header.
Bytes encoded_integer(int (*encode)(const KCDSA_KEY*, uint8_t*, int32_t*), const KCDSA_KEY* key) {
  Bytes out(300);
  int32_t length = 0;
  EXPECT_EQ(encode(key, out.data(), &length), 0);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

TEST(KcdsaOffered, KeyIntegerReadsBothHandBuiltForms) {
  for (const int32_t N : {160, 256}) {
    SCOPED_TRACE(N);
    DlKey key;
    ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(key, 0, N), 1);
    const Bytes x = encoded_integer(KCDSA_EncodePrivateInteger, key);
    const Bytes y = encoded_integer(KCDSA_EncodePublicInteger, key);
    DlKey back;
    // No argument says whether the integer is x or y: the reader tells them apart by the encoding.
    // Both go into one key, so the checks below also show that reading y left x alone.
    EXPECT_EQ(KCDSA_DecodeKeyInteger(back, x.data(), static_cast<int32_t>(x.size())), 1);
    EXPECT_EQ(KCDSA_DecodeKeyInteger(back, y.data(), static_cast<int32_t>(y.size())), 1);
    EXPECT_TRUE(same(&back->x, &key->x));
    EXPECT_TRUE(same(&back->y, &key->y));
    // Trailing octets are not part of the integer.
    Bytes longer = y;
    longer.push_back(0);
    EXPECT_EQ(KCDSA_DecodeKeyInteger(back, longer.data(), static_cast<int32_t>(longer.size())), 0);
    // The same octets with a length one too small: the INTEGER's content would run past the end,
    // which is refused.
    EXPECT_EQ(KCDSA_DecodeKeyInteger(back, y.data(), static_cast<int32_t>(y.size()) - 1), 0);
  }
  DlKey key;
  // In turn: nothing, a tag alone, a wrong tag, an INTEGER wrapped in a SEQUENCE, a length held in
  // three octets, and a length of 1 with no content behind it.
  for (const char* hex : {"", "02", "0301ff", "3003020101", "0283000001ff", "0201"}) {
    const Bytes b = from_hex(hex);
    EXPECT_EQ(KCDSA_DecodeKeyInteger(key, b.data(), static_cast<int32_t>(b.size())), 0) << hex;
  }
  // The 81 puts the length in the next octet, 01, and the value is 05. DER would write this as 02
  // 01 05, but the long form is accepted and lands in y.
  const Bytes short_y = from_hex("02810105");
  ASSERT_EQ(KCDSA_DecodeKeyInteger(key, short_y.data(), 4), 1);
  EXPECT_EQ(MpValue(to_hex(octets(&key->y))).hex(), "5");
}

TEST(KcdsaOffered, DomainParamsReadFromMinimalDer) {
  DlKey key;
  ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(key, 0, 160), 1);
  // The buffer is exactly the announced size, so the writer must return that same count.
  Bytes der(static_cast<std::size_t>(KCDSA_DomainParamsSize(key)));
  ASSERT_EQ(KCDSA_WriteDomainParams(key, der.data()), static_cast<int32_t>(der.size()));
  DlKey back;
  KCDSA_ReadDomainParams(back, der.data(), static_cast<int32_t>(der.size()));
  EXPECT_TRUE(same(&back->p, &key->p) && same(&back->q, &key->q) && same(&back->g, &key->g));

  // A bad third element leaves p and q read and g as it was.
  DlKey partial;
  Bytes damaged = der;
  // g is the last INTEGER, so its tag is found from the end. A g of 1024 bits takes 128 octets, a
  // 00 before its top bit and three header octets: 132, or 1024 / 8 + 4. For 1023 bits no 00 is
  // needed, and 127 + 4 = 131 still fits.
  const std::size_t g_at = der.size() - (static_cast<std::size_t>(MP_BitLength(&key->g)) / 8 + 4);
  ASSERT_EQ(damaged[g_at], 0x02);
  // Only the tag changes, so every length still adds up and the third element fails by its type
  // alone.
  damaged[g_at] = 0x04;
  KCDSA_ReadDomainParams(partial, damaged.data(), static_cast<int32_t>(damaged.size()));
  EXPECT_TRUE(same(&partial->p, &key->p) && same(&partial->q, &key->q));
  EXPECT_EQ(MP_BitLength(&partial->g), 0);
  // Nothing is compared for these two calls: it is enough that they return.
  KCDSA_ReadDomainParams(partial, nullptr, 0);
  KCDSA_ReadDomainParams(nullptr, der.data(), static_cast<int32_t>(der.size()));
}

TEST(KcdsaOffered, RawHashValueVerificationDecidesAsTheServiceForm) {
  DlKey key;
  ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(key, 0, 160), 1);
  const Bytes hash(20, 0x5A);
  std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> sig{};
  int32_t len = 0;
  ASSERT_EQ(KCDSA_CspSignDigest(hash.data(), 20, sig.data(), &len, key), 1);
  // SEQUENCE {INTEGER r, INTEGER s} taken apart.
  MpValue r, s;
  {
    // In this form r is an INTEGER, not the BIT STRING that KCDSA_Sign writes. Reading the
    // SEQUENCE header moves p on to r, and decoding r moves it on to s. Both decodes share v, so r
    // is taken out of it before the second one, and one free at the end is enough.
    const uint8_t* p = sig.data();
    DER_STRING* v = nullptr;
    int32_t l = 0, t = 0, c = 0;
    ASSERT_NE(DER_GetObject(&p, &l, &t, &c, len) & DER_FAILED, DER_FAILED);
    ASSERT_EQ(DER_DecodeInteger(&v, &p, len), 1);
    MP_FromOctets(r, v->data, v->length);
    ASSERT_EQ(DER_DecodeInteger(&v, &p, len), 1);
    MP_FromOctets(s, v->data, v->length);
    DER_StringFree(v);
  }
  const Bytes rb = octets(r);
  Bytes sb = octets(s);
  auto verify = [&](const Bytes& h, const Bytes& rr, const Bytes& ss) {
    return KCDSA_VerifyDigestRaw(h.data(), static_cast<int32_t>(h.size()), rr.data(),
                                 static_cast<int32_t>(rr.size()), ss.data(),
                                 static_cast<int32_t>(ss.size()), key);
  };
  EXPECT_EQ(verify(hash, rb, sb), 1);
  Bytes padded = sb;
  // A 00 in front leaves the value of s unchanged, and the raw form accepts it.
  padded.insert(padded.begin(), 0);
  EXPECT_EQ(verify(hash, rb, padded), 1);
  Bytes other = hash;
  other[3] ^= 1;
  EXPECT_EQ(verify(other, rb, sb), 0);
  Bytes bad_s = sb;
  // Flipping the second bit keeps s odd, as the signer makes it, so the refusal cannot come from
  // parity.
  bad_s.back() ^= 2;
  EXPECT_EQ(verify(hash, rb, bad_s), 0);
  EXPECT_EQ(verify(hash, rb, Bytes{}), 0);
  // r is one octet longer than the 20-octet hash value; on the next line s has 320 bits, far above
  // the 160-bit q.
  EXPECT_EQ(verify(hash, Bytes(21, 1), sb), 0);
  EXPECT_EQ(verify(hash, rb, Bytes(40, 0xFF)), 0);
}

TEST(KcdsaOffered, KeysFromTheSeedKeyGenerator) {
  for (const int32_t N : {160, 256}) {
    SCOPED_TRACE(N);
    DlKey key;
    // The generator makes only the key pair and needs p, q and g in place; the empty key further
    // down is refused for lack of them.
    ASSERT_EQ(KCDSA_LoadDefaultParams(key, N), 1);
    std::array<uint8_t, KCDSA_SEED_KEY_OCTETS> seedKey{};
    std::array<uint8_t, KCDSA_SEED_MAX_OCTETS> seed{};
    int32_t seedKeyLen = 0, seedLen = 0;
    ASSERT_EQ(
        KCDSA_GenerateKeyFromSeedKey(key, 0, N, seedKey.data(), &seedKeyLen, seed.data(), &seedLen),
        1);
    EXPECT_EQ(seedKeyLen, 20);
    // The seed for the 256-bit q is 40 octets, more than q's own 32, so buffers must not be sized
    // from q.
    EXPECT_EQ(seedLen, N == 160 ? 20 : 40);
    expect_working_pair(key);
  }
  DlKey fresh;
  std::array<uint8_t, KCDSA_SEED_KEY_OCTETS> seedKey{};
  std::array<uint8_t, KCDSA_SEED_MAX_OCTETS> seed{};
  int32_t seedKeyLen = 0, seedLen = 0;
  // This call makes its own p, q and g, so fresh starts without any.
  ASSERT_EQ(KCDSA_GenerateDomainParamsAndKeyFromSeedKey(fresh, 512, 160, seedKey.data(),
                                                        &seedKeyLen, seed.data(), &seedLen),
            1);
  EXPECT_EQ(MP_BitLength(&fresh->p), 512);
  EXPECT_EQ(MP_BitLength(&fresh->q), 160);
  expect_working_pair(fresh);

  DlKey empty;
  EXPECT_EQ(KCDSA_GenerateKeyFromSeedKey(empty, 0, 160, seedKey.data(), &seedKeyLen, seed.data(),
                                         &seedLen),
            0);
  // With the parameters loaded, each refusal below has one cause: a q length of 264, then a null
  // seed key buffer.
  ASSERT_EQ(KCDSA_LoadDefaultParams(empty, 160), 1);
  EXPECT_EQ(KCDSA_GenerateKeyFromSeedKey(empty, 0, 264, seedKey.data(), &seedKeyLen, seed.data(),
                                         &seedLen),
            0);
  EXPECT_EQ(
      KCDSA_GenerateKeyFromSeedKey(empty, 0, 160, nullptr, &seedKeyLen, seed.data(), &seedLen), 0);
  // The refused calls must not leave a private value behind.
  EXPECT_EQ(MP_BitLength(&empty->x), 0);
}

// S + n modulo 2^160, and HAS-160 of it, for rebuilding the parameters.
Bytes has160_of_seed_plus(const Bytes& seed, uint32_t n) {
  MpValue s(to_hex(seed)), t;
  MP_AddWord(s, s, n);
  // The sum wraps: a seed of twenty FF octets plus 1 becomes 0.
  MP_TruncateBits(s, 160);
  Bytes in(20, 0);
  const Bytes v = octets(s);
  // octets drops leading zeros, but the hash is over exactly 20 octets, so the value is set
  // against the right end. A 19-octet value leaves in[0] at 0.
  std::copy(v.begin(), v.end(), in.end() - static_cast<std::ptrdiff_t>(v.size()));
  Bytes out(HAS160_DIGEST_SIZE);
  HAS160_Digest(out.data(), in.data(), 20);
  return out;
}

TEST(KcdsaOffered, SeededParametersRebuildFromTheirSeed) {
  DlKey key;
  std::array<uint8_t, KCDSA_SEEDED_SEED_OCTETS> seed{};
  std::array<uint8_t, 128> h{};
  // Starting at -1 makes an output that was never written fail the checks on offset and count.
  int32_t seedLen = 0, offset = -1, count = -1, hLen = 0;
  // The 512 is not the length of p here: p comes out at 1024 bits, and it is h that has 512.
  ASSERT_EQ(KCDSA_GenerateSeededDomainParamsAndKey(key, 512, 160, seed.data(), &seedLen, &offset,
                                                   &count, h.data(), &hLen),
            1);
  ASSERT_EQ(seedLen, 20);
  EXPECT_EQ(offset % 1024, 0);
  EXPECT_TRUE(count >= 0 && count < 1024);
  const Bytes s(seed.begin(), seed.end());

  Bytes j_octets;
  // i runs from 5 down to 0, so the hash of S + 5 supplies the most significant octets.
  for (uint32_t i = 6; i-- > 0;) {
    const Bytes d = has160_of_seed_plus(s, i);
    j_octets.insert(j_octets.end(), d.begin(), d.end());
  }
  // Six digests give 120 octets; dropping the first 12 leaves 108, or 864 bits. Clearing the top
  // bit and setting the next makes J exactly 863 bits long, and the last bit makes it odd.
  j_octets.erase(j_octets.begin(), j_octets.begin() + 12);
  j_octets[0] = static_cast<uint8_t>((j_octets[0] & 0x7F) | 0x40);
  j_octets.back() |= 1;
  const MpValue j(to_hex(j_octets));
  EXPECT_EQ(MP_BitLength(j), 863);
  EXPECT_EQ(MP_IsProbablePrime(j, 5), 1);

  // offset is a multiple of 1024 and count is below 1024, so their sum names one candidate.
  // Setting the top and bottom bits makes q odd and exactly 160 bits long.
  Bytes q_octets = has160_of_seed_plus(s, static_cast<uint32_t>(offset + count));
  q_octets[0] |= 0x80;
  q_octets.back() |= 1;
  EXPECT_EQ(to_hex(octets(&key->q)), to_hex(q_octets));
  MpValue p, twoJ;
  MP_ShiftLeft1(twoJ, j);
  // p = 2Jq + 1, so q divides p - 1 with quotient 2J. The product can also fall one or two bits
  // short of 1024, hence the length check below.
  MP_Mul(p, twoJ, &key->q);
  MP_AddWord(p, p, 1);
  EXPECT_TRUE(same(p, &key->p));
  EXPECT_EQ(MP_BitLength(&key->p), 1024);
  EXPECT_EQ(MP_IsProbablePrime(&key->p, 5), 1);
  EXPECT_EQ(MP_IsProbablePrime(&key->q, 5), 1);

  const MpValue hv(to_hex(Bytes(h.begin(), h.begin() + hLen)));
  EXPECT_EQ(MP_BitLength(hv), 512);
  MpValue g;
  // g = h^(2J) mod p, so g^q = h^(p - 1) = 1 by Fermat's theorem.
  MP_ModExp(g, hv, twoJ, p);
  EXPECT_TRUE(same(g, &key->g));
  MpValue one;
  // g = 1 would pass this check as well; the signing in expect_working_pair rules it out, since
  // the signer refuses that g.
  MP_ModExp(one, g, &key->q, p);
  EXPECT_EQ(one.hex(), "1");
  expect_working_pair(key);

  // Of the two size arguments, one is changed at a time from the pair that worked above, and each
  // change is refused.
  EXPECT_EQ(KCDSA_GenerateSeededDomainParamsAndKey(key, 512, 256, seed.data(), &seedLen, &offset,
                                                   &count, h.data(), &hLen),
            0);
  EXPECT_EQ(KCDSA_GenerateSeededDomainParamsAndKey(key, 1024, 160, seed.data(), &seedLen, &offset,
                                                   &count, h.data(), &hLen),
            0);
}

}  // namespace
