// The context builders and their code tables.
#include "cipher/csp/builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cipher/base/last_error.h"
#include "support/csp_holder.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::CspHolder;

// Collects the attribute types in array order for as many entries as the header counts, so
// comparing the result with an expected vector checks number and order at once. A count of 0 gives
// an empty vector without reading the array pointer.
std::vector<uint32_t> attribute_types(const CspHolder& holder) {
  std::vector<uint32_t> types;
  for (uint32_t i = 0; i < holder.header().NumberOfAttributes; ++i) {
    types.push_back(holder.header().ContextAttributes[i].AttributeType);
  }
  return types;
}

// Gives a reference to the entry itself, not a copy, so a test can also write through it to
// prepare a value. A miss throws because the function has no entry to refer to; the exception then
// fails the running test instead of letting it dereference null.
CSSM_CONTEXT_ATTRIBUTE& attribute(const CspHolder& holder, uint32_t type) {
  CSSM_CONTEXT_ATTRIBUTE* found = CSP_FindContextAttribute(holder.context(), type);
  if (found == nullptr) throw std::runtime_error("attribute missing");
  return *found;
}

// Each create function must give a context with its class, no algorithm yet, and the listed
// attributes in exactly that order. A digest context has none, which is why its list is empty.
TEST(CspBuilders, CreateOperationsSetTypeAndAttributesInTheHolder) {
  struct Case {
    CspHolder::Create create;
    uint32_t type;
    std::vector<uint32_t> attributes;
  };
  const Case cases[] = {
      {CSP_CreateSymmetricContext,
       CSSM_ALGCLASS_SYMMETRIC,
       {CSSM_ATTRIBUTE_KEY, CSSM_ATTRIBUTE_PADDING, CSSM_ATTRIBUTE_MODE,
        CSSM_ATTRIBUTE_INIT_VECTOR}},
      {CSP_CreateDigestContext, CSSM_ALGCLASS_DIGEST, {}},
      {CSP_CreateRandomGenContext, CSSM_ALGCLASS_RANDOMGEN, {CSSM_ATTRIBUTE_OUTPUT_SIZE}},
      {CSP_CreateMacContext, CSSM_ALGCLASS_MAC, {CSSM_ATTRIBUTE_KEY}},
  };
  for (const Case& c : cases) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    // A non-zero marker set before the create call: a builder that stored a success code of 0 here
    // would be noticed by the last check of the loop.
    toolkit->lastError = 7;
    CspHolder holder(toolkit.get(), c.create);
    ASSERT_NE(holder.context(), nullptr);
    EXPECT_EQ(holder.header().ContextType, c.type);
    // An algorithm of 0 means that no set function has chosen one. The later tests rely on this to
    // recognise codes that were not accepted.
    EXPECT_EQ(holder.header().AlgorithmType, 0u);
    // The attribute array is part of the holder and the header only points at it, so the holder
    // has to live as long as the context is used.
    EXPECT_EQ(holder.header().ContextAttributes, holder.get()->attributes);
    EXPECT_EQ(attribute_types(holder), c.attributes) << c.type;
    EXPECT_EQ(toolkit->lastError, 7) << "success stores no result";
  }
}

// CSP_SetSymmetricAlgorithm has no padding parameter, so the value has to be in place as soon as
// the context is created.
TEST(CspBuilders, SymmetricContextCarriesPkcs5Padding) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
  EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_PADDING).Attribute.Uint32, CSSM_PADDING_PKCS5);
}

// Runs every listed cipher code on a new holder with the same 8-byte IV. Codes 2 and 11 both
// select RC2, while 7, 10, 12 and -1 have no row and must leave the algorithm at 0.
TEST(CspBuilders, CipherCodesGiveAlgorithmAndIvLength) {
  struct Case {
    int32_t code;
    uint32_t algorithm;  // 0: not set
    uint32_t ivLength;
  };
  const Case cases[] = {
      {0, CSSM_ALGID_DES, 8},
      {1, CSSM_ALGID_3DES_2KEY_EDE, 8},
      {2, CSSM_ALGID_RC2, 8},
      {3, CSSM_ALGID_RC4, 0},
      {4, CSSM_ALGID_RC5, 8},
      {5, CSSM_ALGID_IDEA, 8},
      {6, CSSM_ALGID_BLOWFISH, 8},
      {11, CSSM_ALGID_RC2, 8},
      {7, 0, 0},
      {10, 0, 0},
      {12, 0, 0},
      {-1, 0, 0},
  };
  for (const Case& c : cases) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
    uint8_t ivBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CSSM_DATA iv = {sizeof ivBytes, ivBytes};
    CSSM_KEY key{};
    // Mode code 1 is CBC. Key and mode are expected for every case, so a cipher code without a row
    // does not stop the other attributes from being set.
    CSP_SetSymmetricAlgorithm(holder.session(), holder.get(), c.code, 1, &iv, &key);
    EXPECT_EQ(holder.header().AlgorithmType, c.algorithm) << c.code;
    EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_KEY).Attribute.Key, &key) << c.code;
    EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_MODE).Attribute.Uint32, CSSM_ALGMODE_CBC);
    // The attribute holds a pointer to a CSSM_DATA, and which one it is depends on the code.
    // Without a row it is the caller's own structure; with a row the length comes from the table,
    // so RC4 (code 3) gets a non-null IV of length 0 although 8 bytes were passed.
    const CSSM_DATA* set = attribute(holder, CSSM_ATTRIBUTE_INIT_VECTOR).Attribute.Data;
    if (c.algorithm == 0) {
      EXPECT_EQ(set, &iv) << "a code without a row leaves the IV as given";
    } else {
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->Length, c.ivLength) << c.code;
    }
  }
}

// Mode codes 0 to 3 must replace the mode, and others must leave what was there. The largest
// 32-bit value is included because the code is unsigned and a comparison that treated it as -1
// could let it through.
TEST(CspBuilders, ModeCodesGiveModeIdsAndOtherCodesLeaveTheMode) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, CSSM_ALGMODE_ECB},
                                                 {1, CSSM_ALGMODE_CBC},
                                                 {2, CSSM_ALGMODE_CFB},
                                                 {3, CSSM_ALGMODE_OFB},
                                                 {4, 99},
                                                 {0xffffffff, 99}};
  for (const auto& [code, mode] : cases) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
    // Plants a value that none of the four known codes gives. Code 4 must leave 99 standing,
    // whereas code 0 must turn it into ECB, so an untouched mode cannot be mistaken for one that
    // was set.
    attribute(holder, CSSM_ATTRIBUTE_MODE).Attribute.Uint32 = 99;
    CSP_SetSymmetricAlgorithm(holder.session(), holder.get(), 0, code, nullptr, nullptr);
    EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_MODE).Attribute.Uint32, mode) << code;
  }
}

// The IV the context gets for a given caller IV: its first 8 bytes,
// zero-extended, in the context's own storage; the caller's IV is not
// written (a 4-byte heap block would show any write past it).
TEST(CspBuilders, CallerIvIsCopiedZeroExtendedIntoTheContext) {
  struct Case {
    Bytes given;
    Bytes want;
  };
  // One IV shorter than a block, one longer and one empty: 4 bytes gain four zeros, 16 bytes lose
  // the last eight, and no bytes give eight zeros.
  const Case cases[] = {
      {tk_test::from_hex("a1a2a3a4"), tk_test::from_hex("a1a2a3a400000000")},
      {tk_test::from_hex("000102030405060708090a0b0c0d0e0f"),
       tk_test::from_hex("0001020304050607")},
      {{}, tk_test::from_hex("0000000000000000")},
  };
  for (const Case& c : cases) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
    auto copy = std::make_unique<uint8_t[]>(c.given.size() + 1);
    std::copy(c.given.begin(), c.given.end(), copy.get());
    // The empty case passes a valid CSSM_DATA with length 0 and null Data. That still yields an
    // 8-byte zero IV, unlike a null CSSM_DATA pointer, which leaves the attribute null as the next
    // test shows.
    CSSM_DATA iv = {static_cast<uint32_t>(c.given.size()), c.given.empty() ? nullptr : copy.get()};
    CSP_SetSymmetricAlgorithm(holder.session(), holder.get(), 0, 1, &iv, nullptr);

    const CSSM_DATA* set = attribute(holder, CSSM_ATTRIBUTE_INIT_VECTOR).Attribute.Data;
    // Stops the test here if the length is wrong, since the following checks read 8 bytes through
    // Data.
    ASSERT_EQ(set->Length, 8u);
    EXPECT_EQ(Bytes(set->Data, set->Data + 8), c.want);
    // The bytes lie inside the context, so they stay valid for as long as the context does and
    // need no separate release.
    EXPECT_EQ(set->Data, holder.context()->builderIvBytes);
    EXPECT_EQ(iv.Length, c.given.size()) << "the caller's IV stays as it was";
    copy.reset();  // the context's IV does not depend on the caller's buffer
    EXPECT_EQ(Bytes(set->Data, set->Data + 8), c.want);
  }
}

TEST(CspBuilders, NullIvSetsNoIvAndRc4TakesNoBytes) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
  CSP_SetSymmetricAlgorithm(holder.session(), holder.get(), 0, 1, nullptr, nullptr);
  EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_INIT_VECTOR).Attribute.Data, nullptr);

  uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  CSSM_DATA iv = {sizeof bytes, bytes};
  // Reuses the holder whose IV attribute is null after the first call. Code 3 must now install a
  // CSSM_DATA, but with length 0, because a stream cipher takes no IV even when the caller offers
  // 8 bytes.
  CSP_SetSymmetricAlgorithm(holder.session(), holder.get(), 3, 0, &iv, nullptr);
  EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_INIT_VECTOR).Attribute.Data->Length, 0u);
}

TEST(CspBuilders, DefaultIvIsTheBuiltInDigitsExceptForRc4) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
  // Only 4 bytes, filled with a value that does not occur in the expected IV, so both a copy taken
  // from the caller and a write of the built-in IV into the caller's buffer would show.
  uint8_t callerBytes[4] = {0xee, 0xee, 0xee, 0xee};
  CSSM_DATA iv = {sizeof callerBytes, callerBytes};

  CSP_SetSymmetricAlgorithmDefIV(holder.session(), holder.get(), 0, 1, &iv, nullptr);
  const CSSM_DATA* set = attribute(holder, CSSM_ATTRIBUTE_INIT_VECTOR).Attribute.Data;
  ASSERT_EQ(set->Length, 8u);
  // The expected IV is the eight characters of this text, independent of what the caller passed.
  EXPECT_EQ(Bytes(set->Data, set->Data + 8), tk_test::bytes_of("53807146"));
  EXPECT_EQ(Bytes(callerBytes, callerBytes + 4), Bytes(4, 0xee));
  EXPECT_EQ(iv.Length, 4u);

  // The same holder already carries the 8-byte default IV, so this also checks that selecting RC4
  // brings the length back to 0.
  CSP_SetSymmetricAlgorithmDefIV(holder.session(), holder.get(), 3, 0, &iv, nullptr);
  EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_INIT_VECTOR).Attribute.Data->Length, 0u);
}

TEST(CspBuilders, HashCodesGiveDigestIds) {
  // The position in this array is the hash code, so the order matters: code 2, for example, must
  // give SHA-1.
  const uint32_t ids[] = {CSSM_ALGID_MD2, CSSM_ALGID_MD5,    CSSM_ALGID_SHA1,
                          CSSM_ALGID_MD4, CSSM_ALGID_RIPEMD, ALGID_HAS160,
                          ALGID_SHA256,   ALGID_SHA384,      ALGID_SHA512};
  for (int32_t code = -1; code <= 10; ++code) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    CspHolder holder(toolkit.get(), CSP_CreateDigestContext);
    CSP_SetDigestAlgorithm(holder.session(), holder.get(), code);
    // The range test comes first and keeps the index inside the nine entries. Codes -1, 9 and 10
    // fall outside and expect the algorithm to stay 0.
    const uint32_t want = code >= 0 && code <= 8 ? ids[code] : 0;
    EXPECT_EQ(holder.header().AlgorithmType, want) << code;
  }
}

TEST(CspBuilders, RandomKindsAndOutputSize) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, CSSM_ALGID_DESRandom}, {1, CSSM_ALGID_MD5Random}, {2, 0}, {-1, 0}};
  for (const auto& [kind, id] : cases) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    CspHolder holder(toolkit.get(), CSP_CreateRandomGenContext);
    // The output size is stored whether or not the kind is known: kinds 2 and -1 leave the
    // algorithm at 0 but still expect 321.
    CSP_SetRandomAlgorithm(holder.session(), holder.get(), kind, 321);
    EXPECT_EQ(holder.header().AlgorithmType, id) << kind;
    EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_OUTPUT_SIZE).Attribute.Uint32, 321u);
  }
}

TEST(CspBuilders, MacCodesAndKey) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, CSSM_ALGID_DES}, {1, CSSM_ALGID_3DES_2KEY_EDE}, {2, CSSM_ALGID_MD5}, {3, 0}};
  for (const auto& [code, id] : cases) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    CspHolder holder(toolkit.get(), CSP_CreateMacContext);
    CSSM_KEY key{};
    // Code 3 has no algorithm, yet the key pointer must be stored for it as well. The attribute
    // refers to the caller's key and not to a copy, so the key must outlive the context's use.
    CSP_SetMacAlgorithm(holder.session(), holder.get(), &key, code);
    EXPECT_EQ(holder.header().AlgorithmType, id) << code;
    EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_KEY).Attribute.Key, &key);
  }
}

TEST(CspBuilders, SignatureCodesSetContextAndKeyHeader) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, CSSM_ALGID_MD2WithRSA},
                                                 {1, CSSM_ALGID_MD5WithRSA},
                                                 {2, CSSM_ALGID_SHA1WithRSA},
                                                 {3, ALGID_SHA1WithDSA}};
  for (const auto& [code, id] : cases) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    // Starts from a symmetric context on purpose. It has four attributes and another class, so the
    // checks prove that the call changes the class and cuts the list down to the key alone.
    CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
    CSSM_KEY key{};
    CSP_SetSignatureAlgorithm(holder.session(), holder.get(), &key, code);
    EXPECT_EQ(holder.header().ContextType, CSSM_ALGCLASS_SIGNATURE);
    EXPECT_EQ(holder.header().AlgorithmType, id);
    // The signature id is also written into the caller's key, so the key passed in is modified and
    // cannot be constant.
    EXPECT_EQ(key.KeyHeader.AlgorithmId, id);
    EXPECT_EQ(attribute_types(holder), std::vector<uint32_t>{CSSM_ATTRIBUTE_KEY});
    EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_KEY).Attribute.Key, &key);
  }

  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateMacContext);
  CSSM_KEY key{};
  // The first code past the table. The context was created for a MAC, so an unchanged class is
  // distinguishable from the signature class.
  CSP_SetSignatureAlgorithm(holder.session(), holder.get(), &key, 4);
  EXPECT_EQ(holder.header().ContextType, CSSM_ALGCLASS_MAC) << "another code sets only the key";
  EXPECT_EQ(holder.header().AlgorithmType, 0u);
  EXPECT_EQ(attribute(holder, CSSM_ATTRIBUTE_KEY).Attribute.Key, &key);
}

TEST(CspBuilders, NoBuilderTouchesTheLastErrorWordOrAMissingContext) {
  // The value is above 999, so CSP_SetLastError stores it unchanged. The cipher, mode and random
  // codes used next are all unknown, yet none of them may report an error here.
  CSP_SetLastError(4242);
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder symmetric(toolkit.get(), CSP_CreateSymmetricContext);
  CSP_SetSymmetricAlgorithm(symmetric.session(), symmetric.get(), 9, 9, nullptr, nullptr);
  CspHolder random(toolkit.get(), CSP_CreateRandomGenContext);
  CSP_SetRandomAlgorithm(random.session(), random.get(), 5, 1);
  EXPECT_EQ(CSP_GetLastError(), 4242u);

  // A zeroed holder has a null context. Each set function must return without writing to it, and
  // the digest builders must also accept a null holder; reaching the checks at the end is part of
  // the test.
  CSP_CONTEXT_HOLDER empty{};
  CSP_SetSymmetricAlgorithm(nullptr, &empty, 0, 0, nullptr, nullptr);
  CSP_SetDigestAlgorithm(nullptr, &empty, 0);
  CSP_SetRandomAlgorithm(nullptr, &empty, 0, 1);
  CSP_SetMacAlgorithm(nullptr, &empty, nullptr, 0);
  CSP_SetSignatureAlgorithm(nullptr, &empty, nullptr, 0);
  CSP_SetDigestAlgorithm(nullptr, nullptr, 0);
  CSP_CreateDigestContext(nullptr, nullptr);
  EXPECT_EQ(empty.context, nullptr);
  EXPECT_EQ(empty.attributes[0].AttributeType, 0u);
}

}  // namespace
