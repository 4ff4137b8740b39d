// Key-pair generation through the service: the look-up tables, the keys
// and headers each algorithm gives, the key-data buffers and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "asymmetric_fixtures.h"
#include "cipher/csp/builders.h"
#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/keypair_service.h"
#include "pubkey/csp/rsa_adapters.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "support/csp_holder.h"
#include "support/toolkit_context.h"

namespace csp::detail {
// Makes RSA, DSA and KCDSA key pairs through the service and proves them by use: the DER is
// decoded, the two halves are compared, and one signs what the other verifies. Other tests check
// the look-ups that lead from an algorithm id to a descriptor, the key headers, the handling of
// callers' buffers and the refusals. The hook declared here is shared state: while it is set, it
// replaces the search for KCDSA domain parameters, and g_request keeps the sizes it was asked for.
// It has to be null again before a test that wants the real search.
extern int (*g_kcdsaDomainHook)(KCDSA_KEY* key, int32_t L, int32_t N);
}  // namespace csp::detail

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::kCsp;
using csp_test::kUnset;
using csp_test::OwnedKey;
using tk_test::Bytes;

constexpr uint32_t kAttr = 0x20000000;
// Big-endian octets, 0x010001; expect_rsa_pair compares them with the exponent decoded from the
// public key.
const Bytes kExponent65537 = {0x01, 0x00, 0x01};

int32_t bits_of(const MP_INT* v) { return MP_BitLength(v); }

TEST(KeyPairLookups, FollowTheTables) {
  // A null descriptor means the look-up must refuse the id. The same entry selects the expected
  // return value, output pointer and error code.
  struct Row {
    uint32_t id;
    const CSP_KEYPAIR_DESCRIPTOR* keyPair;
    const CSP_SIGN_DESCRIPTOR* sign;
  };
  const auto* rsa = CSP_GetRSAKeyPairDescriptor();
  const auto* dsa = CSP_GetDSAKeyPairDescriptor();
  const auto* kcdsa = CSP_GetKCDSAKeyPairDescriptor();
  // The tables don't cover the same ids: ALGID_SHA256WithRSA and ALGID_KCDSA have a key-pair
  // descriptor but no signing one, and CSSM_ALGID_DH is in neither, since it has a look-up of its
  // own.
  const Row rows[] = {
      {CSSM_ALGID_DH, nullptr, nullptr},
      {CSSM_ALGID_RSA, rsa, nullptr},
      {CSSM_ALGID_DSA, dsa, nullptr},
      {CSSM_ALGID_MD5WithRSA, rsa, CSP_GetRSASignDescriptor()},
      {CSSM_ALGID_MD2WithRSA, rsa, CSP_GetRSASignDescriptor()},
      {CSSM_ALGID_SHA1WithRSA, rsa, CSP_GetRSASignDescriptor()},
      {ALGID_SHA1WithDSA, dsa, CSP_GetDSASignDescriptor()},
      {ALGID_HAS160WithKCDSA, kcdsa, CSP_GetKCDSASignDescriptor()},
      {ALGID_SHA256WithRSA, rsa, nullptr},
      {ALGID_KCDSA, kcdsa, nullptr},
      {0, nullptr, nullptr},
      {CSSM_ALGID_SHA1, nullptr, nullptr},
      {91, nullptr, nullptr},
  };
  // The output pointers start at these two objects, so a refused look-up can be seen to leave them
  // alone; starting from null would not show whether null had been written.
  const CSP_KEYPAIR_DESCRIPTOR kUntouchedPair{};
  const CSP_SIGN_DESCRIPTOR kUntouchedSign{};
  for (const Row& row : rows) {
    const CSP_KEYPAIR_DESCRIPTOR* pair = &kUntouchedPair;
    CSP_SetLastError(kUnset);
    EXPECT_EQ(CSP_LookupKeyPairDescriptor(row.id, &pair), row.keyPair ? 0 : -1) << row.id;
    EXPECT_EQ(pair, row.keyPair ? row.keyPair : &kUntouchedPair) << row.id;
    EXPECT_EQ(CSP_GetLastError(), row.keyPair ? kUnset : CSP_ERR_UNKNOWN_ALGORITHM) << row.id;

    const CSP_SIGN_DESCRIPTOR* sign = &kUntouchedSign;
    CSP_SetLastError(kUnset);
    EXPECT_EQ(CSP_LookupSignDescriptor(row.id, &sign), row.sign ? 0 : -1) << row.id;
    EXPECT_EQ(sign, row.sign ? row.sign : &kUntouchedSign) << row.id;
    EXPECT_EQ(CSP_GetLastError(), row.sign ? kUnset : CSP_ERR_UNKNOWN_ALGORITHM) << row.id;

    CSP_SetLastError(kUnset);
    // This look-up hands out no descriptor, so the return value and the error code are all there
    // is to check.
    EXPECT_EQ(CSP_LookupDHDescriptor(row.id), row.id == CSSM_ALGID_DH ? 0 : -1) << row.id;
    EXPECT_EQ(CSP_GetLastError(), row.id == CSSM_ALGID_DH ? kUnset : CSP_ERR_UNKNOWN_ALGORITHM);
  }
  EXPECT_EQ(rsa->publicParamOctets, 4u);
  // Both counts are zero, which fits the DSA and KCDSA calls below: they pass no parameter where
  // RSA passes its exponent.
  EXPECT_EQ(dsa->publicParamOctets + kcdsa->publicParamOctets, 0u);
}

struct RsaPair {
  Bytes publicDer;
  Bytes privateDer;
};

// The modulus of a public key and of a private key agree, e is 65537, and
// a block signed with the private key opens with the public one.
void expect_rsa_pair(const Bytes& publicDer, const Bytes& privateDer, int32_t bits) {
  csp_test::DerKey pub(publicDer, CSSM_ALGID_RSA, CSSM_KEYCLASS_PUBLIC_KEY);
  csp_test::DerKey priv(privateDer, CSSM_ALGID_RSA, CSSM_KEYCLASS_PRIVATE_KEY);
  RSA_KEY a, b;
  RSA_InitKey(&a);
  RSA_InitKey(&b);
  ASSERT_NE(RSA_DecodePublicKey(&a, publicDer.data(), static_cast<int32_t>(publicDer.size())), 0);
  ASSERT_NE(RSA_DecodePrivateKey(&b, privateDer.data(), static_cast<int32_t>(privateDer.size())),
            0);
  EXPECT_EQ(bits_of(&a.n), bits);
  EXPECT_EQ(MP_CompareMagnitude(&a.n, &b.n), 0);
  uint8_t e[4] = {};
  // 65537 needs 3 of the 4 octets, and the returned count confirms it.
  ASSERT_EQ(MP_ToOctets(e, &a.e), 3);
  EXPECT_EQ(Bytes(e, e + 3), kExponent65537);

  const Bytes message = {'k', 'e', 'y'};
  // An RSA signature is as long as the modulus whatever the message: 64 octets for 512 bits, 128
  // for 1024.
  Bytes signature(static_cast<std::size_t>(bits / 8));
  ASSERT_EQ(RSA_PrivateEncrypt(priv.get(), message.data(), signature.data(), 3, nullptr), 0);
  Bytes opened(signature.size());
  // Starts at a value that is no valid length, so a call that never writes it is caught by the
  // check below.
  int32_t n = -2;
  EXPECT_EQ(RSA_PublicDecrypt(pub.get(), signature.data(), opened.data(),
                              static_cast<int32_t>(signature.size()), &n),
            0);
  // Fatal on a mismatch, because the buffer is cut to this length before the comparison.
  ASSERT_EQ(n, 3);
  opened.resize(3);
  EXPECT_EQ(opened, message);
}

TEST(GenerateKeyPair, RsaThroughTheToolkitBuilders) {
  // As the public-key facade asks for a key pair: work buffers of 5000
  // octets, the exponent written by the builder.
  tk_test::ContextPtr toolkit = tk_test::open_context();
  ASSERT_NE(toolkit, nullptr);
  // Declared after the toolkit context and so destroyed before it, while the session the holder
  // was made on still exists.
  tk_test::CspHolder holder(toolkit.get(), CSP_CreateKeyGenContext);
  OwnedKey pub(5000), priv(5000);
  Bytes exponentBytes(8);
  CSSM_DATA exponent = data_of(exponentBytes);
  // Has to come before the generation: it supplies the 512-bit size and writes the exponent into
  // exponentBytes, which the next call reads.
  CSP_SetKeyGenAlgorithm(holder.session(), holder.get(), 7, 512, pub.get(), priv.get(), &exponent);
  // The usages differ, 9 for the public and 6 for the private key, so the header checks below
  // would notice if the two were swapped.
  ASSERT_EQ(CSP_GenerateKeyPair(kCsp, holder.handle(), nullptr, 9, kAttr, &exponent, pub.get(), 6,
                                kAttr, nullptr, priv.get()),
            0);
  expect_rsa_pair(pub.der(), priv.der(), 512);
  for (const auto& [key, keyClass, usage] :
       {std::tuple{&pub, CSSM_KEYCLASS_PUBLIC_KEY, 9u}, {&priv, CSSM_KEYCLASS_PRIVATE_KEY, 6u}}) {
    const CSSM_KEYHEADER& h = key->header();
    EXPECT_EQ(h.HeaderVersion, 2u);
    EXPECT_EQ(h.BlobType, CSP_KEYBLOB_PLAIN);
    EXPECT_EQ(h.Format, CSP_KEYFORMAT_PLAIN);
    EXPECT_EQ(h.AlgorithmId, CSSM_ALGID_SHA1WithRSA);
    EXPECT_EQ(h.KeyClass, keyClass);
    // der() takes as many octets as KeyData.Length says, so this ties the header to the length the
    // service stored in place of the 5000 octets of room.
    EXPECT_EQ(h.KeySizeInBits, 8 * key->der().size());
    EXPECT_EQ(h.KeyAttr, kAttr);
    EXPECT_EQ(h.KeyUsage, usage);
    EXPECT_EQ(std::memcmp(&h.CspId, &CSP_PROVIDER_GUID, sizeof h.CspId), 0);
  }
}

TEST(GenerateKeyPair, WithoutBlockSizeMakes1024BitsSizedByTheDer) {
  // No block size is set, and the service then falls back to 1024 bits.
  Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_RSA);
  CSSM_DATE start = {{'2', '0', '2', '4'}, {'0', '1'}, {'3', '1'}};
  context.set_date(CSSM_ATTRIBUTE_START_DATE, &start);
  CSSM_DATA exponent = data_of(kExponent65537);
  OwnedKey pub, priv;
  ASSERT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 1, 2, &exponent, pub.get(), 3, 4,
                                nullptr, priv.get()),
            0);
  // Service-allocated buffers of exactly the DER; the size in the header is
  // that of the DER, not of the modulus.
  EXPECT_EQ(pub.der().size(), 140u);
  // The modulus takes 132 octets as a DER INTEGER, its leading zero included, the exponent 5 and
  // the SEQUENCE header 3. That makes 140 octets, or 1120 bits.
  EXPECT_EQ(pub.header().KeySizeInBits, 1120u);
  EXPECT_EQ(priv.header().KeySizeInBits, 8 * priv.der().size());
  EXPECT_EQ(std::memcmp(&pub.header().StartDate, &start, sizeof start), 0);
  EXPECT_EQ(std::memcmp(&priv.header().StartDate, &start, sizeof start), 0);
  // The context has no end date, so that field of the header stays all zero.
  CSSM_DATE zero{};
  EXPECT_EQ(std::memcmp(&priv.header().EndDate, &zero, sizeof zero), 0);
  expect_rsa_pair(pub.der(), priv.der(), 1024);
}

TEST(GenerateKeyPair, CallersBuffersMustHoldTheDer) {
  // A 512-bit modulus always has a 74-octet RSAPublicKey.
  constexpr uint32_t kPublicDer = 74;
  Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_RSA);
  // The block size counts octets: 64 make a modulus of 512 bits.
  context.set_uint32(CSSM_ATTRIBUTE_BLOCK_SIZE, 64);
  CSSM_DATA exponent = data_of(kExponent65537);
  {
    // An exact fit: 67 octets for the modulus with its leading zero, 5 for the exponent and 2 for
    // the SEQUENCE header.
    OwnedKey pub(kPublicDer), priv(2000);
    ASSERT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 0, 0, &exponent, pub.get(), 0, 0,
                                  nullptr, priv.get()),
              0);
    EXPECT_EQ(pub->KeyData.Length, kPublicDer);
    expect_rsa_pair(pub.der(), priv.der(), 512);
  }
  {
    OwnedKey pub(kPublicDer - 1), priv(2000);
    EXPECT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 0, 0, &exponent, pub.get(), 0, 0,
                                  nullptr, priv.get()),
              -1);
    EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BUFFER_TOO_SMALL);
    // The public key is the first to be placed, so when it doesn't fit neither length has changed.
    EXPECT_EQ(pub->KeyData.Length, kPublicDer - 1);
    EXPECT_EQ(priv->KeyData.Length, 2000u);
  }
  {
    // The public key is placed before the private key fails; it stays.
    OwnedKey pub, priv(100);
    EXPECT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 0, 0, &exponent, pub.get(), 0, 0,
                                  nullptr, priv.get()),
              -1);
    EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BUFFER_TOO_SMALL);
    // The service allocated this buffer and the failed call did not take it back, so the caller
    // still has to free it; OwnedKey does so here.
    EXPECT_EQ(pub->KeyData.Length, kPublicDer);
    EXPECT_EQ(priv->KeyData.Length, 100u);
  }
}

TEST(GenerateKeyPair, Refusals) {
  // An even exponent shares the factor 2 with p - 1 and so has no inverse: no private exponent
  // exists for it.
  Bytes evenExponent = {0x02};
  Bytes buffer(16);
  struct Case {
    const char* name;
    // Gets each argument of an otherwise valid call by reference and spoils one of them, so the
    // expected code can be put down to that change alone.
    std::function<void(Context&, CSSM_DATA*&, CSSM_KEY*&, CSSM_KEY*&, CSSM_CC_HANDLE&)> change;
    uint32_t code;
  };
  // An output key must have both data and length, or neither to ask for an allocation; the two
  // mixed forms are refused. The last two cases pass the argument checks and fail in the
  // generation itself, with a code of their own.
  const Case cases[] = {
      {"no context", [](auto&, auto&, auto&, auto&, CSSM_CC_HANDLE& h) { h = 0; },
       CSP_ERR_NO_CONTEXT},
      {"digest context",
       [](Context& c, auto&, auto&, auto&, auto&) {
         c.record().header.ContextType = CSSM_ALGCLASS_DIGEST;
       },
       CSP_ERR_CONTEXT_TYPE},
      {"no public key", [](auto&, auto&, CSSM_KEY*& pub, auto&, auto&) { pub = nullptr; },
       CSP_ERR_NO_KEY},
      {"no private key", [](auto&, auto&, auto&, CSSM_KEY*& priv, auto&) { priv = nullptr; },
       CSP_ERR_NO_KEY},
      {"length without data",
       [](auto&, auto&, CSSM_KEY*& pub, auto&, auto&) { pub->KeyData.Length = 10; },
       CSP_ERR_KEY_UNUSABLE},
      {"data without length",
       [&](auto&, auto&, auto&, CSSM_KEY*& priv, auto&) { priv->KeyData.Data = buffer.data(); },
       CSP_ERR_KEY_UNUSABLE},
      {"Diffie-Hellman id",
       [](Context& c, auto&, auto&, auto&, auto&) {
         c.record().header.AlgorithmType = CSSM_ALGID_DH;
       },
       CSP_ERR_UNKNOWN_ALGORITHM},
      {"no exponent", [](auto&, CSSM_DATA*& e, auto&, auto&, auto&) { e = nullptr; },
       CSP_ERR_NULL_POINTER},
      {"exponent without data",
       [](auto&, CSSM_DATA*& e, auto&, auto&, auto&) { e->Data = nullptr; }, CSP_ERR_BAD_DATA},
      {"even exponent",
       [&](auto&, CSSM_DATA*& e, auto&, auto&, auto&) { *e = data_of(evenExponent); },
       CSP_ERR_SLOT_FAILED},
      {"64-bit modulus",
       [](Context& c, auto&, auto&, auto&, auto&) { c.set_uint32(CSSM_ATTRIBUTE_BLOCK_SIZE, 8); },
       CSP_ERR_SLOT_FAILED},
  };
  for (const Case& c : cases) {
    Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_RSA);
    context.set_uint32(CSSM_ATTRIBUTE_BLOCK_SIZE, 64);
    CSSM_DATA exponentData = data_of(kExponent65537);
    // The owners keep the keys while the plain pointers below are what a case may set to null.
    OwnedKey pubOwner, privOwner;
    CSSM_DATA* exponent = &exponentData;
    CSSM_KEY* pub = pubOwner.get();
    CSSM_KEY* priv = privOwner.get();
    CSSM_CC_HANDLE handle = context.handle();
    c.change(context, exponent, pub, priv, handle);
    // Set after the change, so that no code stored while preparing the case can be mistaken for
    // the result of the call.
    CSP_SetLastError(kUnset);
    EXPECT_EQ(CSP_GenerateKeyPair(kCsp, handle, nullptr, 0, 0, exponent, pub, 0, 0, nullptr, priv),
              -1)
        << c.name;
    EXPECT_EQ(CSP_GetLastError(), c.code) << c.name;
    // No key data was allocated for the public key, not even where the generation itself failed.
    EXPECT_EQ(pubOwner->KeyData.Data == nullptr || pubOwner->KeyData.Data == buffer.data(), true)
        << c.name;
    // Keep the owners from freeing the test's buffer.
    if (privOwner->KeyData.Data == buffer.data()) privOwner->KeyData = {};
  }
}

TEST(GenerateKeyPair, DsaKeysSign) {
  Context context(CSSM_ALGCLASS_KEYGEN, ALGID_SHA1WithDSA);
  OwnedKey pub, priv;
  // DSA takes no exponent, so the parameter is null; without a block size the result is a 1024-bit
  // p and a 160-bit q.
  ASSERT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 0, 0, nullptr, pub.get(), 0, 0,
                                nullptr, priv.get()),
            0);
  DSA_KEY a, b;
  DSA_InitKey(&a);
  DSA_InitKey(&b);
  const Bytes pubDer = pub.der(), privDer = priv.der();
  ASSERT_EQ(DSA_DecodePublicKey(&a, pubDer.data(), static_cast<int32_t>(pubDer.size())), 1);
  ASSERT_EQ(DSA_DecodePrivateKey(&b, privDer.data(), static_cast<int32_t>(privDer.size())), 1);
  EXPECT_EQ(bits_of(&b.p), 1024);
  EXPECT_EQ(bits_of(&b.q), 160);
  // Both encodings carry the domain parameters and the public value, so the two halves can be
  // compared without deriving one from the other.
  for (auto [x, y] : {std::pair{&a.y, &b.y}, {&a.p, &b.p}, {&a.q, &b.q}, {&a.g, &b.g}}) {
    EXPECT_EQ(MP_CompareMagnitude(x, y), 0);
  }
  EXPECT_EQ(priv.header().AlgorithmId, ALGID_SHA1WithDSA);
  // 20 octets are 160 bits, the size of q.
  const Bytes digest(20, 0x5a);
  CSSM_DATA d = data_of(digest), signature{};
  ASSERT_EQ(DSA_CspSign(priv.get(), &d, &signature), 0);
  // The signature is checked directly with the decoded key first, then through the service. Note
  // the return values: signing reports success with 0, both verifications with 1.
  EXPECT_EQ(
      DSA_Verify(digest.data(), 20, signature.Data, static_cast<int32_t>(signature.Length), &a), 1);
  EXPECT_EQ(DSA_CspVerify(pub.get(), &d, &signature), 1);
  std::free(signature.Data);
}

// Records the sizes asked for and stands in for the search of fresh
// parameters with the built-in set of the same order size.
struct DomainRequest {
  int32_t L = 0;
  int32_t N = 0;
};
// Global because the hook is a plain function pointer and has no other way to pass the sizes back
// to the test.
DomainRequest g_request;

int built_in_domain(KCDSA_KEY* key, int32_t L, int32_t N) {
  g_request = {L, N};
  return KCDSA_GenerateKeyWithDefaultParams(key, L, N);
}

// Sets the hook for one scope and clears it however the scope is left, also when a failed ASSERT
// returns early. Copying is disabled because the copy's destructor would clear the hook while the
// first object still needs it.
class ScopedDomainHook {
 public:
  ScopedDomainHook() { csp::detail::g_kcdsaDomainHook = built_in_domain; }
  ~ScopedDomainHook() { csp::detail::g_kcdsaDomainHook = nullptr; }
  ScopedDomainHook(const ScopedDomainHook&) = delete;
  ScopedDomainHook& operator=(const ScopedDomainHook&) = delete;
};

// The pair's keys decode (full SEQUENCE forms) and sign with each other.
void expect_kcdsa_pair(OwnedKey& pub, OwnedKey& priv, int32_t L, int32_t N) {
  // The KCDSA functions work on the DSA key structure, so the same fields p, q and y are read
  // here.
  DSA_KEY a, b;
  KCDSA_InitKey(&a);
  KCDSA_InitKey(&b);
  const Bytes pubDer = pub.der(), privDer = priv.der();
  ASSERT_EQ(KCDSA_DecodePublicKey(&a, pubDer.data(), static_cast<int32_t>(pubDer.size())), 1);
  ASSERT_EQ(KCDSA_DecodePrivateKey(&b, privDer.data(), static_cast<int32_t>(privDer.size())), 1);
  EXPECT_EQ(bits_of(&a.p), L);
  EXPECT_EQ(bits_of(&a.q), N);
  // The private encoding holds the public value as well, which shows that the two keys belong
  // together.
  EXPECT_EQ(MP_CompareMagnitude(&a.y, &b.y), 0);
  const Bytes hash(20, 0xa5);
  CSSM_DATA h = data_of(hash), signature{};
  ASSERT_EQ(KCDSA_CspSign(priv.get(), &h, &signature), 0);
  EXPECT_EQ(KCDSA_CspVerify(pub.get(), &h, &signature), 1);
  std::free(signature.Data);
}

TEST(GenerateKeyPair, KcdsaDomainSizeFromTheKeySize) {
  struct Case {
    bool hasBlockSize;
    uint32_t blockSize;  // octets
    int32_t L, N;
  };
  // Below 256 bits: 1024/160; from 256 bits on, the 1024 bits of a context
  // without block size included: 2048/256.
  const Case cases[] = {{false, 0, 2048, 256}, {true, 31, 1024, 160}, {true, 32, 2048, 256}};
  // Stays in place for all the cases; without it each of them would start a search for new
  // parameters.
  const ScopedDomainHook hook;
  for (const Case& c : cases) {
    Context context(CSSM_ALGCLASS_KEYGEN, ALGID_KCDSA);
    // 31 octets are 248 bits and stay below the limit, 32 are exactly 256 and reach it. The case
    // without the attribute runs on the default of 1024 bits, which lies above it.
    if (c.hasBlockSize) context.set_uint32(CSSM_ATTRIBUTE_BLOCK_SIZE, c.blockSize);
    OwnedKey pub, priv;
    // Cleared so that the sizes of an earlier case can't satisfy the checks when the hook is not
    // called.
    g_request = {};
    ASSERT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 0, 0, nullptr, pub.get(), 0, 0,
                                  nullptr, priv.get()),
              0);
    EXPECT_EQ(g_request.L, c.L);
    EXPECT_EQ(g_request.N, c.N);
    expect_kcdsa_pair(pub, priv, c.L, c.N);
  }
}

TEST(GenerateKeyPair, KcdsaFreshParameters) {
  Context context(CSSM_ALGCLASS_KEYGEN, ALGID_HAS160WithKCDSA);
  // 20 octets are 160 bits, below the limit of 256, hence 1024/160. No hook is set in this test,
  // so the parameter search really runs and takes its time.
  context.set_uint32(CSSM_ATTRIBUTE_BLOCK_SIZE, 20);
  OwnedKey pub, priv;
  ASSERT_EQ(CSP_GenerateKeyPair(kCsp, context.handle(), nullptr, 0, 0, nullptr, pub.get(), 0, 0,
                                nullptr, priv.get()),
            0);
  expect_kcdsa_pair(pub, priv, 1024, 160);
}

TEST(KcdsaDefaultParams, BareIntegersAndTheBuiltInSet) {
  struct Case {
    uint32_t bits;
    uint32_t paramsLength;
    Bytes paramsStart;
    int32_t qBits;
  };
  // The lengths follow from the SEQUENCE headers: 0x011e is 286, plus 4 header octets 290; 0x022c
  // is 556, plus 4 makes 560. A request for 2047 bits still gets the smaller set, as the larger
  // one begins at 2048.
  const Case cases[] = {
      {1024, 290, {0x30, 0x82, 0x01, 0x1e, 0x02, 0x81, 0x81, 0x00}, 160},
      {2047, 290, {0x30, 0x82, 0x01, 0x1e}, 160},
      {2048, 560, {0x30, 0x82, 0x02, 0x2c, 0x02, 0x82, 0x01, 0x01, 0x00}, 256},
  };
  for (const Case& c : cases) {
    OwnedKey pub, priv;
    // Empty, so the service allocates the parameters as it does the two keys; the test copies them
    // and frees the buffer.
    CSSM_DATA params{};
    ASSERT_EQ(KCDSA_GenerateKeyPairDefaultParams(nullptr, pub.get(), nullptr, priv.get(), &params,
                                                 c.bits),
              0);
    const Bytes paramsDer(params.Data, params.Data + params.Length);
    std::free(params.Data);
    ASSERT_EQ(params.Length, c.paramsLength);
    // Only the expected opening octets are compared. The length check above has to come first, as
    // it guarantees that paramsDer is at least that long.
    EXPECT_TRUE(std::equal(c.paramsStart.begin(), c.paramsStart.end(), paramsDer.begin()));
    // 0x02 is the DER tag of an INTEGER; the full form of a key would open with 0x30, a SEQUENCE.
    EXPECT_EQ(pub.der().at(0), 0x02);
    EXPECT_EQ(priv.der().at(0), 0x02);

    DSA_KEY key;
    KCDSA_InitKey(&key);
    const Bytes pubDer = pub.der(), privDer = priv.der();
    // Bare integers carry no p, q or g, so the parameters are decoded first and the two values are
    // then added to the same key.
    ASSERT_EQ(
        KCDSA_DecodeDomainParams(&key, paramsDer.data(), static_cast<int32_t>(paramsDer.size())),
        1);
    ASSERT_EQ(KCDSA_DecodePrivateKey(&key, privDer.data(), static_cast<int32_t>(privDer.size())),
              1);
    ASSERT_EQ(KCDSA_DecodePublicKey(&key, pubDer.data(), static_cast<int32_t>(pubDer.size())), 1);
    EXPECT_EQ(bits_of(&key.q), c.qBits);
    const Bytes message = {'m'};
    uint8_t signature[KCDSA_MAX_SIGNATURE_OCTETS];
    int32_t length = 0;
    // Takes the message itself and the hash to use, unlike KCDSA_CspSign above, which is given a
    // finished hash.
    ASSERT_EQ(KCDSA_Sign(PK_HASH_SHA1, message.data(), 1, signature, &length, &key), 1);
    EXPECT_EQ(KCDSA_Verify(PK_HASH_SHA1, message.data(), 1, signature, length, &key), 1);
  }
}

TEST(KcdsaDefaultParams, CallersBuffers) {
  // The keys' buffers are checked against the full SEQUENCE sizes (which
  // vary by a few octets with y and x: the rooms below are well above or
  // below them), the parameters' against what is written.
  struct Case {
    uint32_t publicRoom, privateRoom, paramsRoom;
    int result;
  };
  DSA_KEY probe;
  KCDSA_InitKey(&probe);
  // The probe is a key of its own on the 160-bit set, which a request for 1024 bits also gets. Its
  // sizes only approximate those of the keys generated below, hence the margin of 8 octets either
  // way.
  ASSERT_EQ(KCDSA_GenerateKeyWithDefaultParams(&probe, 0, 160), 1);
  const auto publicSize = static_cast<uint32_t>(KCDSA_PublicKeySize(&probe));
  const auto privateSize = static_cast<uint32_t>(KCDSA_PrivateKeySize(&probe));
  // Each failing case makes one of the three buffers too small. For the parameters the limit is
  // exact: 290 octets fit and 289 do not.
  const Case cases[] = {
      {publicSize + 8, privateSize + 8, 290, 0},
      {publicSize - 8, privateSize + 8, 290, -1},
      {publicSize + 8, privateSize - 8, 290, -1},
      {publicSize + 8, privateSize + 8, 289, -1},
  };
  for (const Case& c : cases) {
    OwnedKey pub(c.publicRoom), priv(c.privateRoom);
    Bytes paramsRoom(c.paramsRoom);
    CSSM_DATA params = data_of(paramsRoom);
    CSP_SetLastError(kUnset);
    EXPECT_EQ(
        KCDSA_GenerateKeyPairDefaultParams(nullptr, pub.get(), nullptr, priv.get(), &params, 1024),
        c.result)
        << c.publicRoom << " " << c.privateRoom << " " << c.paramsRoom;
    EXPECT_EQ(CSP_GetLastError(), c.result == 0 ? kUnset : CSP_ERR_BUFFER_TOO_SMALL);
    // After a refusal the length still gives the caller's room, also when it was a key's buffer
    // that was too small.
    EXPECT_EQ(params.Length, c.result == 0 ? 290u : c.paramsRoom);
  }
}

}  // namespace
