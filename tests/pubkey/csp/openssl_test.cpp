// The key-pair service and the RSA adapters against OpenSSL's libcrypto:
// generated keys load and pass its checks, and what the adapters and the
// signature slots make is accepted by OpenSSL and the other way round.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include "asymmetric_fixtures.h"
#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/keypair_service.h"
#include "pubkey/csp/rsa_adapters.h"
#include "support/openssl_keys.h"

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::kCsp;
using csp_test::OwnedKey;
using tk_test::Bytes;
using tk_test::d2i_private;
using tk_test::Pkey;
using tk_test::PkeyCtx;

// The modulus length in octets, 1024 / 8 = 128. It also goes in as the block size attribute, and
// the key check below expects 1024 bits back, so that attribute counts octets.
constexpr std::size_t k = 128;

// A key pair made by the service, kept for the program.
struct ServicePair {
  Bytes publicDer;
  Bytes privateDer;
};

// A failed generation is recorded with EXPECT rather than ASSERT, because ASSERT returns without a
// value and cannot stand in a function that returns one. The caller then gets whatever the two
// keys hold.
ServicePair generate(uint32_t algorithmId, uint32_t blockSize) {
  Context context(CSSM_ALGCLASS_KEYGEN, algorithmId);
  context.set_uint32(CSSM_ATTRIBUTE_BLOCK_SIZE, blockSize);
  // The public exponent in big-endian octets: 0x010001 = 65537. It is handed over for DSA as well.
  const Bytes exponentBytes = {0x01, 0x00, 0x01};
  CSSM_DATA exponent = data_of(exponentBytes);
  OwnedKey pub, priv;
  EXPECT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 0, 0, &exponent, pub.get(), 0, 0,
                                nullptr, priv.get()),
            0);
  return {pub.der(), priv.der()};
}

const ServicePair& rsa_pair() {
  // Generated on the first call and then shared, so the tests of this program see one RSA pair and
  // the reference stays valid between them.
  static const ServicePair pair = generate(CSSM_ALGID_RSA, k);
  return pair;
}

using Init = int (*)(EVP_PKEY_CTX*);
using Run = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

// OpenSSL's operation with the padding (and for DSA the digest named);
// empty on failure.
Bytes openssl(EVP_PKEY* key, Init init, Run run, int padding, const Bytes& in) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (init(ctx.get()) != 1) return {};
  // Padding 0 stands for a DSA key, which has no RSA padding to set.
  if (padding != 0 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1) return {};
  // Both the label hash and the mask hash are set to SHA-1; they must match what the adapters use
  // or neither side could open the other's blocks.
  if (padding == RSA_PKCS1_OAEP_PADDING &&
      (EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
       EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1)) {
    return {};
  }
  // Only the DSA path names a digest. With RSA_PKCS1_PADDING none is set, so OpenSSL pads or
  // returns the bare octets, without a DigestInfo around them.
  if (padding == 0 && EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) != 1) return {};
  // In and out: the room on entry, the length made on return. 1024 octets are ample for the 128 of
  // an RSA block and for a DSA signature.
  std::size_t n = 1024;
  Bytes out(n);
  if (run(ctx.get(), out.data(), &n, in.data(), in.size()) != 1) return {};
  out.resize(n);
  return out;
}

TEST(ServiceKeysInOpenssl, RsaPairLoadsAndPassesTheKeyCheck) {
  const ServicePair& pair = rsa_pair();
  Pkey key = d2i_private(EVP_PKEY_RSA, pair.privateDer);
  ASSERT_NE(key, nullptr);
  PkeyCtx check(EVP_PKEY_CTX_new(key.get(), nullptr));
  EXPECT_EQ(EVP_PKEY_check(check.get()), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 1024);
  // The public part is taken out of the private key and encoded again, so equality shows that the
  // two DER values belong to one pair and share one encoding.
  EXPECT_EQ(tk_test::i2d(i2d_PublicKey, key.get()), pair.publicDer);
}

TEST(ServiceKeysInOpenssl, DsaPairSignsBothWays) {
  // Block size 0 leaves the size to the service; the bit count checked below shows that 1024 is
  // then used.
  const ServicePair pair = generate(CSSM_ALGID_DSA, 0);
  Pkey key = d2i_private(EVP_PKEY_DSA, pair.privateDer);
  ASSERT_NE(key, nullptr);
  PkeyCtx check(EVP_PKEY_CTX_new(key.get(), nullptr));
  EXPECT_EQ(EVP_PKEY_param_check(check.get()), 1);
  // The parameter check looks at the domain values alone; this one ties the public value to the
  // private one.
  EXPECT_EQ(EVP_PKEY_pairwise_check(check.get()), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 1024);

  Bytes digest(SHA_DIGEST_LENGTH);
  SHA1(reinterpret_cast<const unsigned char*>("message"), 7, digest.data());
  csp_test::DerKey priv(pair.privateDer, ALGID_SHA1WithDSA, CSSM_KEYCLASS_PRIVATE_KEY);
  csp_test::DerKey pub(pair.publicDer, ALGID_SHA1WithDSA, CSSM_KEYCLASS_PUBLIC_KEY);
  // The signature starts out null and empty, so the slot allocates the octets. They are copied
  // before the free below, which is the caller's duty.
  CSSM_DATA d = data_of(digest), signature{};
  ASSERT_EQ(DSA_CspSign(priv.get(), &d, &signature), 0);
  const Bytes ours(signature.Data, signature.Data + signature.Length);
  std::free(signature.Data);
  PkeyCtx verify(EVP_PKEY_CTX_new(key.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_verify_init(verify.get()), 1);
  // Nothing is hashed here: the digest goes in ready made, and naming SHA-1 tells OpenSSL which
  // digest to expect.
  ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(verify.get(), EVP_sha1()), 1);
  EXPECT_EQ(EVP_PKEY_verify(verify.get(), ours.data(), ours.size(), digest.data(), digest.size()),
            1);

  // DSA signatures carry a random value, so ours and theirs cannot be compared octet by octet.
  // Each is verified by the other side instead.
  const Bytes theirs = openssl(key.get(), EVP_PKEY_sign_init, EVP_PKEY_sign, 0, digest);
  ASSERT_FALSE(theirs.empty());
  const CSSM_DATA s = data_of(theirs);
  EXPECT_EQ(DSA_CspVerify(pub.get(), &d, &s), 1);
}

TEST(RsaAdaptersWithOpenssl, EachSideOpensWhatTheOtherMade) {
  const ServicePair& pair = rsa_pair();
  Pkey key = d2i_private(EVP_PKEY_RSA, pair.privateDer);
  ASSERT_NE(key, nullptr);
  csp_test::DerKey pub(pair.publicDer, CSSM_ALGID_RSA, CSSM_KEYCLASS_PUBLIC_KEY);
  csp_test::DerKey priv(pair.privateDer, CSSM_ALGID_RSA, CSSM_KEYCLASS_PRIVATE_KEY);
  const Bytes m = {'s', 'e', 's', 's', 'i', 'o', 'n', ' ', 'k', 'e', 'y'};
  const auto mLen = static_cast<int32_t>(m.size());

  // Ours made, OpenSSL opens.
  Bytes out(k);
  // -2 is neither a length nor the failure value -1, so a length word left untouched shows up in
  // the checks.
  int32_t length = -2;
  // This adapter reports through its return value and takes no length word here. Recovering with
  // the public key removes the type 1 padding and must leave the message.
  ASSERT_EQ(RSA_PrivateEncrypt(priv.get(), m.data(), out.data(), mLen, nullptr), 0);
  EXPECT_EQ(openssl(key.get(), EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover,
                    RSA_PKCS1_PADDING, out),
            m);
  ASSERT_EQ(RSA_PublicEncrypt(pub.get(), m.data(), out.data(), mLen, &length), 0);
  ASSERT_EQ(length, static_cast<int32_t>(k));
  EXPECT_EQ(openssl(key.get(), EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, RSA_PKCS1_PADDING, out), m);
  // A null pointer with length 0 means empty OAEP parameters, which is also what OpenSSL assumes
  // when no label is set.
  ASSERT_EQ(RSA_OAEPEncrypt(pub.get(), m.data(), out.data(), mLen, nullptr, 0, &length), 0);
  ASSERT_EQ(length, static_cast<int32_t>(k));
  EXPECT_EQ(
      openssl(key.get(), EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, RSA_PKCS1_OAEP_PADDING, out), m);

  // OpenSSL made, ours opens.
  struct Case {
    const char* name;
    Bytes made;
    // The shape shared by the two v1.5 openers. RSA_OAEPDecrypt takes two more arguments for the
    // parameters, so it is tried after the loop.
    int (*open)(const CSSM_KEY*, const uint8_t*, uint8_t*, int32_t, int32_t*);
    CSSM_KEY* key;
  };
  const Case cases[] = {
      {"signature", openssl(key.get(), EVP_PKEY_sign_init, EVP_PKEY_sign, RSA_PKCS1_PADDING, m),
       RSA_PublicDecrypt, pub.get()},
      {"v1.5 encryption",
       openssl(key.get(), EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, RSA_PKCS1_PADDING, m),
       RSA_PrivateDecrypt, priv.get()},
  };
  for (const Case& c : cases) {
    // Stops here if openssl() failed and gave an empty result, since the next call reads k octets.
    ASSERT_EQ(c.made.size(), k) << c.name;
    Bytes opened(k);
    ASSERT_EQ(c.open(c.key, c.made.data(), opened.data(), static_cast<int32_t>(k), &length), 0);
    ASSERT_EQ(length, mLen) << c.name;
    // The buffer has room for a whole block; once the length is known to be 11, the other 117
    // octets are dropped before comparing.
    opened.resize(m.size());
    EXPECT_EQ(opened, m) << c.name;
  }
  const Bytes oaep =
      openssl(key.get(), EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, RSA_PKCS1_OAEP_PADDING, m);
  ASSERT_EQ(oaep.size(), k);
  Bytes opened(k);
  ASSERT_EQ(RSA_OAEPDecrypt(priv.get(), oaep.data(), opened.data(), static_cast<int32_t>(k),
                            nullptr, 0, &length),
            0);
  ASSERT_EQ(length, mLen);
  opened.resize(m.size());
  EXPECT_EQ(opened, m);
}

TEST(RsaAdaptersWithOpenssl, SignatureSlotSignsTheBareDigest) {
  const ServicePair& pair = rsa_pair();
  Pkey key = d2i_private(EVP_PKEY_RSA, pair.privateDer);
  csp_test::DerKey priv(pair.privateDer, CSSM_ALGID_SHA1WithRSA, CSSM_KEYCLASS_PRIVATE_KEY);
  Bytes digest(SHA_DIGEST_LENGTH);
  SHA1(reinterpret_cast<const unsigned char*>("data"), 4, digest.data());
  CSSM_DATA d = data_of(digest), signature{};
  ASSERT_EQ(RSA_CspSign(priv.get(), &d, &signature), 0);
  const Bytes ours(signature.Data, signature.Data + signature.Length);
  std::free(signature.Data);
  // The recovered content must be the 20 digest octets alone. A usual PKCS #1 v1.5 signature would
  // give 35, with a 15-octet DigestInfo prefix naming the hash.
  EXPECT_EQ(openssl(key.get(), EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover,
                    RSA_PKCS1_PADDING, ours),
            digest);
}

}  // namespace
