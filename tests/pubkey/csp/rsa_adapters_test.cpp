// The RSA adapters on DER keys: round trips with the size limits of each
// padding, empty inputs, and failures reported the one way through the
// length word, keys that do not decode and damaged keys included.
#include <gtest/gtest.h>

#include <functional>

#include "asymmetric_fixtures.h"
#include "pubkey/csp/rsa_adapters.h"
#include "pubkey/rsa/test_keys.h"

namespace {

using csp_test::DerKey;
using csp_test::encoded;
using tk_test::Bytes;

// The modulus length in octets for the 1024-bit test key, signed because the adapters take and
// return int32_t lengths.
constexpr int32_t k = 128;

// Both halves are encoded from generated_key(1024); the round trips depend on both calls giving
// the same key.
struct Keys {
  Keys()
      : pub(encoded(tk_test::generated_key(1024).get(), RSA_EncodePublicKey), CSSM_ALGID_RSA,
            CSSM_KEYCLASS_PUBLIC_KEY),
        priv(encoded(tk_test::generated_key(1024).get(), RSA_EncodePrivateKey), CSSM_ALGID_RSA,
             CSSM_KEYCLASS_PRIVATE_KEY) {}
  DerKey pub;
  DerKey priv;
};

Bytes message_of(int32_t n) {
  Bytes m(static_cast<std::size_t>(n));
  // Octets 1, 2, 3 and so on. The longest message used here is 118 octets, so none is zero and a
  // shifted or shortened result cannot compare equal.
  for (int32_t i = 0; i < n; ++i) m[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i + 1);
  return m;
}

// An adapter with a length word, its key and the other arguments bound:
// (in, out, inLen, &outLen) -> result.
using Bound = std::function<int(const uint8_t*, uint8_t*, int32_t, int32_t*)>;

Bound bind(int (*adapter)(const CSSM_KEY*, const uint8_t*, uint8_t*, int32_t, int32_t*),
           CSSM_KEY* key) {
  // The key is captured as a pointer, so the DerKey behind it must outlive the returned function.
  return [=](const uint8_t* in, uint8_t* out, int32_t inLen, int32_t* outLen) {
    return adapter(key, in, out, inLen, outLen);
  };
}

Bound bind_oaep(int (*adapter)(const CSSM_KEY*, const uint8_t*, uint8_t*, int32_t, const uint8_t*,
                               int32_t, int32_t*),
                CSSM_KEY* key, const Bytes& p) {
  // The parameters are captured by copy, unlike the key, so a temporary such as Bytes{1} may be
  // passed in.
  return [=](const uint8_t* in, uint8_t* out, int32_t inLen, int32_t* outLen) {
    return adapter(key, in, out, inLen, p.data(), static_cast<int32_t>(p.size()), outLen);
  };
}

// The signature primitive in the same shape: its result is the length word.
Bound private_encrypt(CSSM_KEY* key) {
  return [=](const uint8_t* in, uint8_t* out, int32_t inLen, int32_t* outLen) {
    *outLen = RSA_PrivateEncrypt(key, in, out, inLen, nullptr) == 0 ? k : -1;
    // Returns 0 on failure too, as the adapters with a length word do, so that one loop can check
    // every operation alike.
    return 0;
  };
}

TEST(RsaAdapters, RoundTripsUpToTheLimitOfEachPadding) {
  Keys keys;
  const Bytes p = {'p', 'a', 'r', 'a', 'm', 's'};
  struct Case {
    const char* name;
    Bound seal;
    Bound open;
    int32_t longest;
  };
  // The limits follow from the padding. Version 1.5 needs 00, the block type, at least 8 padding
  // octets and 00, so 128 - 11 = 117. OAEP with SHA-1 needs two 20-octet hashes and 2 more octets,
  // so 128 - 42 = 86.
  const Case cases[] = {
      {"v1.5 block type 2", bind(RSA_PublicEncrypt, keys.pub.get()),
       bind(RSA_PrivateDecrypt, keys.priv.get()), k - 11},
      {"v1.5 block type 1", private_encrypt(keys.priv.get()),
       bind(RSA_PublicDecrypt, keys.pub.get()), k - 11},
      {"OAEP", bind_oaep(RSA_OAEPEncrypt, keys.pub.get(), p),
       bind_oaep(RSA_OAEPDecrypt, keys.priv.get(), p), k - 42},
  };
  for (const Case& c : cases) {
    for (const int32_t n : {1, 20, c.longest}) {
      const Bytes m = message_of(n);
      Bytes sealed(k), opened(k);
      int32_t sealedLength = -2, openedLength = -2;
      ASSERT_EQ(c.seal(m.data(), sealed.data(), n, &sealedLength), 0);
      ASSERT_EQ(sealedLength, k) << c.name << " " << n;
      EXPECT_EQ(c.open(sealed.data(), opened.data(), k, &openedLength), 0);
      ASSERT_EQ(openedLength, n) << c.name;
      // The output buffer holds k octets, of which only the first n belong to the message.
      EXPECT_EQ(Bytes(opened.begin(), opened.begin() + n), m) << c.name;
    }
    // One octet past the limit: 118 for version 1.5, 87 for OAEP. The call still returns 0, and
    // only the length word tells of the refusal.
    const Bytes tooLong = message_of(c.longest + 1);
    Bytes out(k, 0xee);
    int32_t length = -2;
    EXPECT_EQ(c.seal(tooLong.data(), out.data(), c.longest + 1, &length), 0);
    EXPECT_EQ(length, -1) << c.name;
  }
}

TEST(RsaAdapters, PublicEncryptType1PadsWithFfUnderE) {
  Keys keys;
  const Bytes m = message_of(5);
  Bytes sealed(k);
  int32_t length = -2;
  ASSERT_EQ(RSA_PublicEncryptType1(keys.pub.get(), m.data(), sealed.data(), 5, &length), 0);
  ASSERT_EQ(length, k);
  // The bare private operation undoes the encryption without removing the padding, so the whole
  // block can be compared.
  const Bytes em = tk_test::raw_private(tk_test::generated_key(1024).get(), sealed);
  Bytes expected = {0x00, 0x01};
  // The block must fill 128 octets: 2 leading ones, 128 - 3 - 5 = 120 of ff, the 00 separator and
  // 5 of message.
  expected.insert(expected.end(), k - 3 - 5, 0xff);
  expected.push_back(0x00);
  expected.insert(expected.end(), m.begin(), m.end());
  EXPECT_EQ(em, expected);
}

TEST(RsaAdapters, EmptyInputToThePublicOperations) {
  Keys keys;
  const Bytes p;
  const Bound operations[] = {
      bind(RSA_PublicEncrypt, keys.pub.get()), bind(RSA_PublicEncryptType1, keys.pub.get()),
      bind(RSA_PublicDecrypt, keys.pub.get()), bind_oaep(RSA_OAEPEncrypt, keys.pub.get(), p)};
  for (const Bound& operation : operations) {
    Bytes out(k, 0xee);
    int32_t length = -2;
    // A valid address for zero octets, so that it is the length and not a null pointer that is
    // tried.
    const uint8_t none = 0;
    EXPECT_EQ(operation(&none, out.data(), 0, &length), 0);
    // Empty input is no failure: length 0, not -1, and the 0xee fill shows that the output buffer
    // is not written.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(out, Bytes(k, 0xee));
  }
}

TEST(RsaAdapters, EveryFailureIsMinusOneInTheLengthWord) {
  Keys keys;
  const Bytes p;
  const RSA_KEY* good = tk_test::generated_key(1024).get();
  // A private key whose CRT exponent is damaged: its result would give a
  // factor of n away, so the operation fails.
  tk_test::TestKey damaged;
  // The good key is copied value by value, because it is shared with the other tests and must not
  // be changed itself.
  for (auto [to, from] : {std::pair{&damaged.get()->n, &good->n},
                          {&damaged.get()->e, &good->e},
                          {&damaged.get()->d, &good->d},
                          {&damaged.get()->p, &good->p},
                          {&damaged.get()->q, &good->q},
                          {&damaged.get()->dP, &good->dP},
                          {&damaged.get()->dQ, &good->dQ},
                          {&damaged.get()->qInv, &good->qInv}}) {
    ASSERT_EQ(MP_Copy(to, from), 1);
  }
  // Only dP is wrong, so the half of the result mod p is wrong while the half mod q stays right.
  // That is the case in which a returned result would give away a factor.
  ASSERT_EQ(MP_AddWord(&damaged.get()->dP, &damaged.get()->dP, 2), 1);
  DerKey damagedKey(encoded(damaged.get(), RSA_EncodePrivateKey), CSSM_ALGID_RSA,
                    CSSM_KEYCLASS_PRIVATE_KEY);
  // With the last octet gone, the outer DER length claims one octet more than there is.
  Bytes cut = keys.priv.der();
  cut.resize(cut.size() - 1);
  DerKey cutPrivate(cut, CSSM_ALGID_RSA, CSSM_KEYCLASS_PRIVATE_KEY);
  Bytes cutPub = keys.pub.der();
  cutPub.resize(cutPub.size() - 1);
  DerKey cutPublic(cutPub, CSSM_ALGID_RSA, CSSM_KEYCLASS_PUBLIC_KEY);
  CSSM_KEY noData{};

  // A valid block type 2 encryption and OAEP encryption to decrypt.
  const Bytes m = message_of(16);
  Bytes v15(k), oaep(k), signature(k);
  int32_t length = 0;
  // These are made with the good keys, so when they fail to open below the cause is the changed
  // key or parameter, not the input.
  ASSERT_EQ(RSA_PublicEncrypt(keys.pub.get(), m.data(), v15.data(), 16, &length), 0);
  ASSERT_EQ(RSA_OAEPEncrypt(keys.pub.get(), m.data(), oaep.data(), 16, nullptr, 0, &length), 0);
  ASSERT_EQ(RSA_PrivateEncrypt(keys.priv.get(), m.data(), signature.data(), 16, nullptr), 0);
  // Starts below 0x80, so as a number it is below a 1024-bit modulus; it is the padding that fails
  // to come out right.
  const Bytes random(k, 0x5c);

  struct Case {
    const char* name;
    Bound operation;
    Bytes in;
  };
  // The row with empty input and a cut key expects -1, while a good key gives 0 for empty input,
  // so the key has to be decoded before the length is looked at. For other parameters, the block
  // sealed with empty ones is opened with the single octet 1.
  const Case cases[] = {
      {"decrypt, damaged CRT value", bind(RSA_PrivateDecrypt, damagedKey.get()), v15},
      {"decrypt, key cut short", bind(RSA_PrivateDecrypt, cutPrivate.get()), v15},
      {"decrypt, no key data", bind(RSA_PrivateDecrypt, &noData), v15},
      {"decrypt, k - 1 octets", bind(RSA_PrivateDecrypt, keys.priv.get()),
       Bytes(v15.begin() + 1, v15.end())},
      {"decrypt, bad padding", bind(RSA_PrivateDecrypt, keys.priv.get()), random},
      {"OAEP decrypt, damaged CRT value", bind_oaep(RSA_OAEPDecrypt, damagedKey.get(), p), oaep},
      {"OAEP decrypt, key cut short", bind_oaep(RSA_OAEPDecrypt, cutPrivate.get(), p), oaep},
      {"OAEP decrypt, other parameters", bind_oaep(RSA_OAEPDecrypt, keys.priv.get(), Bytes{1}),
       oaep},
      {"sign, damaged CRT value", private_encrypt(damagedKey.get()), m},
      {"sign, key cut short", private_encrypt(cutPrivate.get()), m},
      {"encrypt, key cut short", bind(RSA_PublicEncrypt, cutPublic.get()), m},
      {"encrypt, empty, key cut short", bind(RSA_PublicEncrypt, cutPublic.get()), {}},
      {"encrypt type 1, key cut short", bind(RSA_PublicEncryptType1, cutPublic.get()), m},
      {"OAEP encrypt, key cut short", bind_oaep(RSA_OAEPEncrypt, cutPublic.get(), p), m},
      {"open, key cut short", bind(RSA_PublicDecrypt, cutPublic.get()), signature},
      {"open, not a signature", bind(RSA_PublicDecrypt, keys.pub.get()), random},
  };
  for (const Case& c : cases) {
    Bytes out(k, 0xee);
    int32_t outLength = -2;
    const uint8_t none = 0;
    // data() of an empty vector may be null, so the empty row passes the address of a real octet
    // instead.
    EXPECT_EQ(c.operation(c.in.empty() ? &none : c.in.data(), out.data(),
                          static_cast<int32_t>(c.in.size()), &outLength),
              0)
        << c.name;
    EXPECT_EQ(outLength, -1) << c.name;
  }
  int32_t* noWord = nullptr;
  // Without a length word there is nowhere to put -1, so it becomes the return value. The
  // ciphertext and key are good, which leaves the missing word as the only cause.
  EXPECT_EQ(RSA_PrivateDecrypt(keys.priv.get(), v15.data(), v15.data(), k, noWord), -1);
}

}  // namespace
