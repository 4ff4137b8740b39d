// KCDSA against a model of the standard written with OpenSSL's BIGNUM:
// z = Y mod 2^512 as a 64-octet block, W as an octet string of p's length.
// Signatures made with a given k equal the model's, and the model's
// signatures in the form of peers that drop leading zero octets verify.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>

#include "cipher/digest/has160.h"
#include "pubkey/dsa/dl_keys.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "support/range_injection.h"
#include "support/seeded_random.h"

namespace {

using tk_test::Bytes;
using tk_test::DlKey;
using tk_test::to_hex;

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using BnCtx = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

Bn bn(const Bytes& octets) {
  return Bn(BN_bin2bn(octets.data(), static_cast<int>(octets.size()), nullptr), BN_free);
}
Bn bn_new() { return Bn(BN_new(), BN_free); }

// The value as `width` octets, or without leading zeros when width is 0.
Bytes octets(const BIGNUM* v, int width = 0) {
  Bytes out(static_cast<std::size_t>(width != 0 ? width : BN_num_bytes(v)));
  BN_bn2binpad(v, out.data(), static_cast<int>(out.size()));
  return out;
}

Bytes digest(PK_HASH_ID hashId, const Bytes& data) {
  if (hashId == PK_HASH_HAS160) {
    Bytes out(HAS160_DIGEST_SIZE);
    HAS160_Digest(out.data(), data.data(), static_cast<uint32_t>(data.size()));
    return out;
  }
  const EVP_MD* md = hashId == PK_HASH_SHA256 ? EVP_sha256() : EVP_sha1();
  Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr), 1);
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes drop_leading_zeros(Bytes v) {
  while (!v.empty() && v[0] == 0) v.erase(v.begin());
  return v;
}

struct Domain {
  Bn p, q, g;
};

// y = g^(x^-1 mod q) mod p.
Bn model_public(const Domain& d, const BIGNUM* x, BN_CTX* ctx) {
  Bn xInv = bn_new(), y = bn_new();
  EXPECT_NE(BN_mod_inverse(xInv.get(), x, d.q.get(), ctx), nullptr);
  EXPECT_EQ(BN_mod_exp(y.get(), d.g.get(), xInv.get(), d.p.get(), ctx), 1);
  return y;
}

// The signature value (r, s) of the standard with nonce k; with `stripped`,
// the form that hashes z and W without their leading zero octets.
Bytes model_sign(const Domain& d, PK_HASH_ID hashId, const Bytes& xOctets, const Bytes& kOctets,
                 const Bytes& message, bool stripped) {
  BnCtx ctx(BN_CTX_new(), BN_CTX_free);
  const Bn x = bn(xOctets), k = bn(kOctets);
  Bn w = bn_new(), e = bn_new(), t = bn_new(), s = bn_new();
  Bn z = model_public(d, x.get(), ctx.get());
  EXPECT_EQ(BN_mask_bits(z.get(), 512), 1);
  Bytes zOctets = octets(z.get(), 64);
  EXPECT_EQ(BN_mod_exp(w.get(), d.g.get(), k.get(), d.p.get(), ctx.get()), 1);
  Bytes wOctets = octets(w.get(), BN_num_bytes(d.p.get()));
  if (stripped) {
    zOctets = drop_leading_zeros(zOctets);
    wOctets = drop_leading_zeros(wOctets);
  }
  const Bytes h = digest(hashId, concat(zOctets, message));
  const Bytes r = digest(hashId, wOctets);
  Bytes mixed(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) mixed[i] = r[i] ^ h[i];
  const Bn eRaw = bn(mixed);
  EXPECT_EQ(BN_nnmod(e.get(), eRaw.get(), d.q.get(), ctx.get()), 1);
  EXPECT_EQ(BN_mod_sub(t.get(), k.get(), e.get(), d.q.get(), ctx.get()), 1);
  EXPECT_EQ(BN_mod_mul(s.get(), x.get(), t.get(), d.q.get(), ctx.get()), 1);
  Bytes sContent = octets(s.get());
  if ((sContent[0] & 0x80) != 0) sContent.insert(sContent.begin(), 0x00);
  return tk_test::kcdsa_signature(r, sContent);
}

Domain domain_of(const KCDSA_KEY* key) {
  return {bn(tk_test::octets(&key->p)), bn(tk_test::octets(&key->q)), bn(tk_test::octets(&key->g))};
}

Bytes sign(PK_HASH_ID hashId, const Bytes& k, const Bytes& message, KCDSA_KEY* key) {
  tk_test::ScopedRangeValues nonce({k});
  Bytes signature(KCDSA_MAX_SIGNATURE_OCTETS);
  int32_t length = 0;
  EXPECT_EQ(KCDSA_Sign(hashId, message.data(), static_cast<int32_t>(message.size()),
                       signature.data(), &length, key),
            1);
  signature.resize(static_cast<std::size_t>(length));
  return signature;
}

int verify(PK_HASH_ID hashId, const Bytes& message, const Bytes& signature, KCDSA_KEY* key) {
  return KCDSA_Verify(hashId, message.data(), static_cast<int32_t>(message.size()),
                      signature.data(), static_cast<int32_t>(signature.size()), key);
}

struct Case {
  int32_t qBits;
  PK_HASH_ID hashId;
  const char* x;
  const char* k;
};

// Signs with the key of x on the built-in set; the signature must be the
// model's, and both of the model's forms must verify.
void expect_model(const Case& c, const Bytes& message) {
  DlKey key;
  ASSERT_EQ(KCDSA_LoadDefaultParams(key, c.qBits), 1);
  const Bytes x = tk_test::from_hex(c.x), k = tk_test::from_hex(c.k);
  ASSERT_TRUE(tk_test::load(&key->x, x));
  MP_Init(&key->y, key->yWords, DSA_MEMBER_WORDS);
  const Domain d = domain_of(key);
  const Bytes standard = model_sign(d, c.hashId, x, k, message, false);
  const Bytes stripped = model_sign(d, c.hashId, x, k, message, true);
  // The signer computes y from x; the verifier takes the model's y.
  EXPECT_EQ(to_hex(sign(c.hashId, k, message, key)), to_hex(standard));
  DlKey verifier;
  ASSERT_EQ(KCDSA_LoadDefaultParams(verifier, c.qBits), 1);
  BnCtx ctx(BN_CTX_new(), BN_CTX_free);
  const Bn xValue = bn(x);
  ASSERT_TRUE(tk_test::load(&verifier->y, octets(model_public(d, xValue.get(), ctx.get()).get())));
  EXPECT_EQ(verify(c.hashId, message, standard, verifier), 1);
  EXPECT_EQ(verify(c.hashId, message, stripped, verifier), 1);
}

const Bytes kMessage = tk_test::bytes_of("This is a test message for KCDSA usage!");

// The keys and nonces with leading zero octets in z (x = d9, x = 0d) or in
// W (x = 2 with k = 1ff or 222).
TEST(KcdsaModel, LeadingZeroOctets) {
  const Case cases[] = {
      {160, PK_HASH_HAS160, "d9", "0123456789"},
      {160, PK_HASH_HAS160, "02", "01ff"},
      {256, PK_HASH_SHA256, "0d", "0123456789"},
      {256, PK_HASH_SHA256, "02", "0222"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "q " << c.qBits << " bits, x " << c.x << ", k " << c.k);
    expect_model(c, kMessage);
  }
}

// Random keys and nonces with every hash on both sets.
TEST(KcdsaModel, RandomKeysAndNonces) {
  tk_test::SeededRandom random(12001);
  for (const int32_t qBits : {160, 256}) {
    for (const PK_HASH_ID hashId : {PK_HASH_SHA1, PK_HASH_HAS160, PK_HASH_SHA256}) {
      for (int i = 0; i < 4; ++i) {
        Bytes x = random.bytes(static_cast<std::size_t>(qBits / 8 - 1));
        Bytes k = random.bytes(static_cast<std::size_t>(qBits / 8 - 1));
        x[0] |= 1;
        k[0] |= 1;
        const std::string xHex = to_hex(x), kHex = to_hex(k);
        SCOPED_TRACE(testing::Message() << "hash " << hashId << ", x " << xHex << ", k " << kHex);
        expect_model({qBits, hashId, xHex.c_str(), kHex.c_str()},
                     random.bytes(random.between(0, 100)));
      }
    }
  }
}

}  // namespace
