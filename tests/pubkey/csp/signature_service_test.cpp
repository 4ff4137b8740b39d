// The signature service and its slots: signatures over the data's digest
// for each signature id, checked against the algorithms themselves, and
// the refusals of init, update and final.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "asymmetric_fixtures.h"
#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/keypair_service.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/test_keys.h"

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::DerKey;
using csp_test::encoded;
using csp_test::kCsp;
using csp_test::kUnset;
using tk_test::Bytes;

// Key pairs of each algorithm, made once for the program.
struct Pair {
  Bytes publicDer;
  Bytes privateDer;
};

const Pair& rsa_pair() {
  // The lambda runs on the first call only. Later calls, from any test, get the same pair.
  static const Pair pair = [] {
    const RSA_KEY* key = tk_test::generated_key(1024);
    return Pair{encoded(key, RSA_EncodePublicKey), encoded(key, RSA_EncodePrivateKey)};
  }();
  return pair;
}

const Pair& dsa_pair() {
  static const Pair pair = [] {
    DSA_KEY key;
    DSA_InitKey(&key);
    // EXPECT, since the lambda returns a value and ASSERT could not be used. The encodings below
    // are copies, so the local key need not outlive the lambda.
    EXPECT_EQ(DSA_GenerateParamsAndKey(&key, 512, 160), 1);
    return Pair{encoded(&key, DSA_EncodePublicKey), encoded(&key, DSA_EncodePrivateKey)};
  }();
  return pair;
}

const Pair& kcdsa_pair() {
  static const Pair pair = [] {
    // KCDSA shares the DSA_KEY type but has its own init, generate and encode functions, which
    // must be used together.
    DSA_KEY key;
    KCDSA_InitKey(&key);
    EXPECT_EQ(KCDSA_GenerateKeyWithDefaultParams(&key, 0, 160), 1);
    return Pair{encoded(&key, KCDSA_EncodePublicKey), encoded(&key, KCDSA_EncodePrivateKey)};
  }();
  return pair;
}

// The signature as the algorithm itself checks it, over the digest.
using Check = bool (*)(const Pair&, const Bytes& digest, const Bytes& signature);

bool rsa_check(const Pair& pair, const Bytes& digest, const Bytes& signature) {
  RSA_KEY key;
  RSA_InitKey(&key);
  RSA_DecodePublicKey(&key, pair.publicDer.data(), static_cast<int32_t>(pair.publicDer.size()));
  // The padding makes the content shorter than the signature, so a buffer of the signature's size
  // is enough.
  Bytes opened(signature.size());
  const int32_t n = RSA_PublicDecryptBlock1(opened.data(), signature.data(),
                                            static_cast<int32_t>(signature.size()), &key);
  // A negative n means the padding was wrong and must be ruled out before it is used as an offset.
  // The whole content has to be the digest: 20 octets for SHA-1, 16 for MD5, with nothing before
  // or after.
  return n >= 0 && Bytes(opened.begin(), opened.begin() + n) == digest;
}

bool dsa_check(const Pair& pair, const Bytes& digest, const Bytes& signature) {
  DSA_KEY key;
  DSA_InitKey(&key);
  DSA_DecodePublicKey(&key, pair.publicDer.data(), static_cast<int32_t>(pair.publicDer.size()));
  return DSA_Verify(digest.data(), static_cast<int32_t>(digest.size()), signature.data(),
                    static_cast<int32_t>(signature.size()), &key) == 1;
}

bool kcdsa_check(const Pair& pair, const Bytes& digest, const Bytes& signature) {
  DSA_KEY key;
  KCDSA_InitKey(&key);
  KCDSA_DecodePublicKey(&key, pair.publicDer.data(), static_cast<int32_t>(pair.publicDer.size()));
  // Takes a ready digest, as the other two checks do, so digest_of() can serve all the algorithms.
  return KCDSA_CspVerifyDigest(digest.data(), static_cast<int32_t>(digest.size()), signature.data(),
                               static_cast<int32_t>(signature.size()), &key) == 1;
}

struct Algorithm {
  const char* name;
  uint32_t id;
  PK_HASH_ID hash;  // the digest of the id
  // A function rather than a pair, so that the table can be built at program start without
  // generating keys; a pair is made when a test first asks for it.
  const Pair& (*pair)();
  Check check;
};

// The two RSA rows share one key pair and differ in the digest, which the service must choose from
// the signature id alone.
const Algorithm kAlgorithms[] = {
    {"SHA-1 with RSA", CSSM_ALGID_SHA1WithRSA, PK_HASH_SHA1, rsa_pair, rsa_check},
    {"MD5 with RSA", CSSM_ALGID_MD5WithRSA, PK_HASH_MD5, rsa_pair, rsa_check},
    {"SHA-1 with DSA", ALGID_SHA1WithDSA, PK_HASH_SHA1, dsa_pair, dsa_check},
    {"HAS-160 with KCDSA", ALGID_HAS160WithKCDSA, PK_HASH_HAS160, kcdsa_pair, kcdsa_check},
};

Bytes digest_of(PK_HASH_ID hash, const Bytes& data) {
  // 64 octets are room for each digest in the table. PK_HashById returns the length it made, and
  // the buffer is cut to that.
  Bytes out(64);
  out.resize(static_cast<std::size_t>(
      PK_HashById(hash, data.data(), static_cast<int32_t>(data.size()), out.data(), 64)));
  return out;
}

// A signature context over the key.
struct SignatureContext {
  // The key gets the same algorithm id as the context, because the service refuses a key whose id
  // differs.
  SignatureContext(uint32_t id, const Bytes& der, uint32_t keyClass)
      : key(der, id, keyClass), context(CSSM_ALGCLASS_SIGNATURE, id) {
    // The key is attached by address. The refusal cases change it afterwards through key.get() and
    // expect the service to see the change.
    context.set_key(key.get());
  }
  // Declared before the context, so it is constructed first and destroyed last, and the context
  // does not outlive the key it was given.
  DerKey key;
  Context context;
};

Bytes take(CSSM_DATA& allocated) {
  Bytes out(allocated.Data, allocated.Data + allocated.Length);
  std::free(allocated.Data);
  // Cleared so that the same variable can go into the next signing call. A null Data asks for
  // allocation, whereas a leftover pointer would be taken as the caller's buffer.
  allocated = {};
  return out;
}

TEST(SignatureService, SignsTheDigestOfTheData) {
  const Bytes part1 = {'s', 'i', 'g', 'n', 'e', 'd', ' '};
  const Bytes part2 = {'d', 'a', 't', 'a'};
  // The reference input in one piece: signing two buffers must give the signature of their
  // concatenation.
  Bytes whole = part1;
  whole.insert(whole.end(), part2.begin(), part2.end());
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.name);
    const Pair& pair = a.pair();
    SignatureContext signer(a.id, pair.privateDer, CSSM_KEYCLASS_PRIVATE_KEY);
    const CSSM_DATA parts[] = {data_of(part1), data_of(part2)};
    CSSM_DATA signature{};
    ASSERT_EQ(CSP_SignData(kCsp, signer.context.handle(), nullptr, parts, 2, &signature), 0);
    const Bytes oneShot = take(signature);
    EXPECT_TRUE(a.check(pair, digest_of(a.hash, whole), oneShot));

    // Staged, one buffer per update.
    ASSERT_EQ(CSP_SignDataInit(kCsp, signer.context.handle(), nullptr), 0);
    ASSERT_EQ(CSP_SignDataUpdate(kCsp, signer.context.handle(), &parts[0], 1), 0);
    ASSERT_EQ(CSP_SignDataUpdate(kCsp, signer.context.handle(), &parts[1], 1), 0);
    ASSERT_EQ(CSP_SignDataFinal(kCsp, signer.context.handle(), &signature), 0);
    const Bytes staged = take(signature);
    EXPECT_TRUE(a.check(pair, digest_of(a.hash, whole), staged));

    SignatureContext verifier(a.id, pair.publicDer, CSSM_KEYCLASS_PUBLIC_KEY);
    // The two signatures are verified separately and not compared, since DSA and KCDSA signatures
    // of the same data differ from run to run.
    for (const Bytes& s : {oneShot, staged}) {
      const CSSM_DATA sig = data_of(s);
      EXPECT_EQ(CSP_VerifyData(kCsp, verifier.context.handle(), nullptr, parts, 2, &sig), 1);
      const CSSM_DATA other = data_of(part1);
      // A well-formed signature over other data gives 0. The value -1 is kept for calls that are
      // refused.
      EXPECT_EQ(CSP_VerifyData(kCsp, verifier.context.handle(), nullptr, &other, 1, &sig), 0);
      ASSERT_EQ(CSP_VerifyDataInit(kCsp, verifier.context.handle(), nullptr), 0);
      // Both buffers in one update, where signing used one update each: how the data is divided
      // must not matter.
      ASSERT_EQ(CSP_VerifyDataUpdate(kCsp, verifier.context.handle(), parts, 2), 0);
      EXPECT_EQ(CSP_VerifyDataFinal(kCsp, verifier.context.handle(), &sig), 1);
    }
    Bytes damaged = oneShot;
    // One bit flipped in the middle, octet 64 of 128 for RSA. The result must be 0, a mismatch,
    // and not a refusal.
    damaged[damaged.size() / 2] ^= 0x01;
    const CSSM_DATA sig = data_of(damaged);
    EXPECT_EQ(CSP_VerifyData(kCsp, verifier.context.handle(), nullptr, parts, 2, &sig), 0);
  }
}

TEST(SignatureService, SignatureBuffers) {
  const Bytes data = {'x'};
  const CSSM_DATA input = data_of(data);
  SignatureContext signer(CSSM_ALGID_SHA1WithRSA, rsa_pair().privateDer, CSSM_KEYCLASS_PRIVATE_KEY);
  // A 1024-bit key makes 128 octets. Room for 128 or 200 succeeds and Length becomes 128; with 127
  // the call fails and Length stays 127.
  for (const auto& [room, result, length] :
       {std::tuple{128u, 0, 128u}, {200u, 0, 128u}, {127u, -1, 127u}}) {
    Bytes buffer(room);
    // With a buffer supplied, Length is its size on entry and the signature's length on return.
    CSSM_DATA signature = data_of(buffer);
    // Set to a marker first, so the check after the call also shows that success leaves the last
    // error alone.
    CSP_SetLastError(kUnset);
    EXPECT_EQ(CSP_SignData(kCsp, signer.context.handle(), nullptr, &input, 1, &signature), result)
        << room;
    EXPECT_EQ(signature.Length, length);
    EXPECT_EQ(CSP_GetLastError(), result == 0 ? kUnset : CSP_ERR_BUFFER_TOO_SMALL);
  }
}

TEST(SignatureService, Refusals) {
  const Bytes data = {'x'};
  const CSSM_DATA input = data_of(data);
  // As long as a real RSA signature, so the verification rows are refused for their key and not
  // for a missing signature.
  const Bytes someSignature(128, 0x01);
  const CSSM_DATA signatureIn = data_of(someSignature);
  const Pair& pair = rsa_pair();
  struct Case {
    const char* name;
    bool sign;
    uint32_t keyClass;
    // Applied after the key has been attached to the context, to spoil one thing in a setup that
    // would otherwise work. Null when the row needs no change.
    std::function<void(SignatureContext&)> change;
    std::function<int(SignatureContext&)> run;  // the default: the one-shot operation
    uint32_t code;
  };
  // Left empty on purpose: an empty function tests false in the loop, which then calls sign or
  // verify according to the row's flag.
  const std::function<int(SignatureContext&)> oneShot;
  const Case cases[] = {
      {"digest context", true, CSSM_KEYCLASS_PRIVATE_KEY,
       [](SignatureContext& s) { s.context.record().header.ContextType = CSSM_ALGCLASS_DIGEST; },
       oneShot, CSP_ERR_CONTEXT_TYPE},
      {"no key attribute", true, CSSM_KEYCLASS_PRIVATE_KEY,
       [](SignatureContext& s) { s.context.record().header.NumberOfAttributes = 0; }, oneShot,
       CSP_ERR_NO_KEY_ATTRIBUTE},
      {"key of another algorithm", true, CSSM_KEYCLASS_PRIVATE_KEY,
       [](SignatureContext& s) { s.key.get()->KeyHeader.AlgorithmId = CSSM_ALGID_RSA; }, oneShot,
       CSP_ERR_KEY_UNUSABLE},
      {"wrapped key", true, CSSM_KEYCLASS_PRIVATE_KEY,
       [](SignatureContext& s) { s.key.get()->KeyHeader.BlobType = CSP_KEYBLOB_WRAPPED_OTHER; },
       oneShot, CSP_ERR_KEY_UNUSABLE},
      {"key without data", true, CSSM_KEYCLASS_PRIVATE_KEY,
       [](SignatureContext& s) { s.key.get()->KeyData = {}; }, oneShot, CSP_ERR_KEY_UNUSABLE},
      {"signing with a public key", true, CSSM_KEYCLASS_PUBLIC_KEY, nullptr, oneShot,
       CSP_ERR_KEY_CLASS},
      {"verifying with a private key", false, CSSM_KEYCLASS_PRIVATE_KEY, nullptr, oneShot,
       CSP_ERR_KEY_CLASS},
      {"SHA-256 has a digest but no signature", true, CSSM_KEYCLASS_PRIVATE_KEY,
       [](SignatureContext& s) {
         // Both ids are changed together. With only one changed, the key would no longer match the
         // context, and that is the refusal of an earlier row.
         s.context.record().header.AlgorithmType = ALGID_SHA256WithRSA;
         s.key.get()->KeyHeader.AlgorithmId = ALGID_SHA256WithRSA;
       },
       oneShot, CSP_ERR_UNKNOWN_ALGORITHM},
      {"key that does not decode", true, CSSM_KEYCLASS_PRIVATE_KEY,
       [](SignatureContext& s) { s.key.get()->KeyData.Length -= 1; }, oneShot,
       CSP_ERR_KEY_UNUSABLE},
      {"verification without a signature", false, CSSM_KEYCLASS_PUBLIC_KEY, nullptr,
       [&](SignatureContext& s) {
         // A signature with null data and length 0.
         const CSSM_DATA none{};
         return CSP_VerifyData(kCsp, s.context.handle(), nullptr, &input, 1, &none);
       },
       CSP_ERR_NO_SIGNATURE},
      {"staged init given a context", true, CSSM_KEYCLASS_PRIVATE_KEY, nullptr,
       [](SignatureContext& s) {
         // The staged calls find their context by handle; a non-null context argument is refused,
         // although it describes the same context.
         return CSP_SignDataInit(kCsp, s.context.handle(), &s.context.record().header);
       },
       CSP_ERR_NO_CONTEXT},
      {"update count 0", true, CSSM_KEYCLASS_PRIVATE_KEY, nullptr,
       [&](SignatureContext& s) {
         // The signature pointer is null as well, yet the code expected is the one for the count,
         // so the count has to be refused first.
         return CSP_SignData(kCsp, s.context.handle(), nullptr, &input, 0, nullptr);
       },
       CSP_ERR_ZERO_COUNT},
      {"update without init", true, CSSM_KEYCLASS_PRIVATE_KEY, nullptr,
       [&](SignatureContext& s) { return CSP_SignDataUpdate(kCsp, s.context.handle(), &input, 1); },
       CSP_ERR_SLOT_FAILED},
      {"final without signature buffer", true, CSSM_KEYCLASS_PRIVATE_KEY, nullptr,
       [](SignatureContext& s) {
         // No update follows: the row needs only an open digest, to reach the check of the
         // signature pointer.
         EXPECT_EQ(CSP_SignDataInit(kCsp, s.context.handle(), nullptr), 0);
         // The refused final leaves the digest open. Its result is kept here because a second
         // final must still close it.
         const int rc = CSP_SignDataFinal(kCsp, s.context.handle(), nullptr);
         CSSM_DATA drop{};
         // This call must not disturb the last error, since the loop reads the code of the refused
         // final only after it.
         CSP_SignDataFinal(kCsp, s.context.handle(), &drop);  // ends the digest
         std::free(drop.Data);
         return rc;
       },
       CSP_ERR_NULL_POINTER},
  };
  for (const Case& c : cases) {
    // The DER follows the key class, so rows with the wrong class for their operation still carry
    // a key that decodes.
    const Bytes& der = c.keyClass == CSSM_KEYCLASS_PRIVATE_KEY ? pair.privateDer : pair.publicDer;
    SignatureContext s(CSSM_ALGID_SHA1WithRSA, der, c.keyClass);
    if (c.change) c.change(s);
    // Reset after the change, so the code read below comes from the operation under test.
    CSP_SetLastError(kUnset);
    CSSM_DATA out{};
    int rc;
    if (c.run) {
      rc = c.run(s);
    } else if (c.sign) {
      rc = CSP_SignData(kCsp, s.context.handle(), nullptr, &input, 1, &out);
    } else {
      rc = CSP_VerifyData(kCsp, s.context.handle(), nullptr, &input, 1, &signatureIn);
    }
    EXPECT_EQ(rc, -1) << c.name;
    EXPECT_EQ(CSP_GetLastError(), c.code) << c.name;
    // A refused signing must not hand out memory, as nobody would free it.
    EXPECT_EQ(out.Data, nullptr) << c.name;
  }
}

TEST(SignatureSlots, RsaVerifyComparesTheWholeValue) {
  DerKey priv(rsa_pair().privateDer, CSSM_ALGID_SHA1WithRSA, CSSM_KEYCLASS_PRIVATE_KEY);
  DerKey pub(rsa_pair().publicDer, CSSM_ALGID_SHA1WithRSA, CSSM_KEYCLASS_PUBLIC_KEY);
  Bytes digest(20);
  // Octets 0, 13, 26 up to 19 * 13 = 247, all different. The first is zero, so a leading zero must
  // survive signing and opening.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i * 13);
  CSSM_DATA d = data_of(digest), signature{};
  // The slots are called without the service, so the input is taken as the digest itself and is
  // not hashed.
  ASSERT_EQ(RSA_CspSign(priv.get(), &d, &signature), 0);
  EXPECT_EQ(signature.Length, 128u);
  const Bytes sig = take(signature);
  const CSSM_DATA s = data_of(sig);
  EXPECT_EQ(RSA_CspVerify(pub.get(), &d, &s), 1);

  Bytes lastDiffers = digest;
  lastDiffers.back() ^= 0xff;
  const Bytes prefix(digest.begin(), digest.begin() + 16);
  Bytes longer = digest;
  longer.push_back(0);
  // Three near misses: 20 octets with the last changed, the first 16, and 21 with a zero added. A
  // comparison over the shorter length alone would accept the last two.
  for (const Bytes& other : {lastDiffers, prefix, longer}) {
    const CSSM_DATA o = data_of(other);
    EXPECT_EQ(RSA_CspVerify(pub.get(), &o, &s), 0) << other.size();
  }
}

TEST(SignatureSlots, KeysThatDoNotDecode) {
  const Bytes digest(20, 0x11);
  CSSM_DATA d = data_of(digest);
  using Sign = int (*)(const CSSM_KEY*, const CSSM_DATA*, CSSM_DATA*);
  using Verify = int (*)(const CSSM_KEY*, const CSSM_DATA*, const CSSM_DATA*);
  // The three algorithms share the slot signatures, so one loop covers them. Keys carry algorithm
  // id 0 here, and signing must still work: matching ids is left to the service.
  const std::tuple<const char*, Sign, Verify, const Pair& (*)()> slots[] = {
      {"RSA", RSA_CspSign, RSA_CspVerify, rsa_pair},
      {"DSA", DSA_CspSign, DSA_CspVerify, dsa_pair},
      {"KCDSA", KCDSA_CspSign, KCDSA_CspVerify, kcdsa_pair},
  };
  for (const auto& [name, sign, verify, pair] : slots) {
    // A good signature, then keys cut short.
    DerKey priv(pair().privateDer, 0, CSSM_KEYCLASS_PRIVATE_KEY);
    CSSM_DATA signature{};
    ASSERT_EQ(sign(priv.get(), &d, &signature), 0) << name;
    const Bytes sig = take(signature);
    const CSSM_DATA s = data_of(sig);
    Bytes cutPrivate = pair().privateDer;
    // Half of the encoding is gone, so the DER cannot be complete for any of the three key types.
    cutPrivate.resize(cutPrivate.size() / 2);
    Bytes cutPublic = pair().publicDer;
    cutPublic.resize(cutPublic.size() / 2);
    DerKey badPrivate(cutPrivate, 0, CSSM_KEYCLASS_PRIVATE_KEY);
    DerKey badPublic(cutPublic, 0, CSSM_KEYCLASS_PUBLIC_KEY);
    CSP_SetLastError(kUnset);
    EXPECT_EQ(sign(badPrivate.get(), &d, &signature), -1) << name;
    EXPECT_EQ(CSP_GetLastError(), CSP_ERR_KEY_UNUSABLE) << name;
    // take() cleared the variable after the good signature, so null here shows that the failed
    // call allocated nothing.
    EXPECT_EQ(signature.Data, nullptr) << name;
    // A verify slot answers 0 for a key it cannot decode, the same as for a wrong signature, while
    // a sign slot returns -1 and sets the error.
    EXPECT_EQ(verify(badPublic.get(), &d, &s), 0) << name;
    DerKey pub(pair().publicDer, 0, CSSM_KEYCLASS_PUBLIC_KEY);
    // The same signature passes with the whole key, so the 0 above is due to the cut key.
    EXPECT_EQ(verify(pub.get(), &d, &s), 1) << name;
  }
}

}  // namespace
