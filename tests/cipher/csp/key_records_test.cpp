// Key headers and the key-generation context builders.
#include "cipher/csp/key_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cipher/csp/builders.h"
#include "support/csp_holder.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::CspHolder;

// A byte copy of a record, so that a comparison before and after a call covers its fields without
// naming them.
template <class T>
Bytes raw(const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return Bytes(p, p + sizeof value);
}

// An attribute that is absent gives 0xdeadbeef, which keeps it apart from one that is present with
// the value 0.
uint32_t attribute_value(const CspHolder& holder, uint32_t type) {
  const CSSM_CONTEXT_ATTRIBUTE* found = CSP_FindContextAttribute(holder.context(), type);
  return found != nullptr ? found->Attribute.Uint32 : 0xdeadbeef;
}

// A key-generation context, a key with a 5000-byte buffer and 32 octets of
// key material, as the facades hand them over.
struct KeyGenCall {
  // The order of the members matters: holder is built from toolkit, and key and parameter point
  // into the two vectors, which must exist first. A copy of the struct would still point into the
  // original's buffers.
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder{toolkit.get(), CSP_CreateKeyGenContext};
  std::vector<uint8_t> keyBuffer = std::vector<uint8_t>(5000);
  std::vector<uint8_t> material = std::vector<uint8_t>(32);
  CSSM_KEY key{{}, {5000, keyBuffer.data()}};
  CSSM_DATA parameter{32, material.data()};

  // The same key is passed in both key places. The symmetric codes work on the first; another test
  // passes null for the second.
  void set(int32_t code, uint32_t bits = 0) {
    CSP_SetKeyGenAlgorithm(holder.session(), holder.get(), code, bits, &key, &key, &parameter);
  }
};

TEST(CspKeyGen, CreateMakesATypeTenContextWithKeyLengthAndBlockSize) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateKeyGenContext);
  ASSERT_NE(holder.context(), nullptr);
  EXPECT_EQ(holder.header().ContextType, CSSM_ALGCLASS_KEYGEN);
  ASSERT_EQ(holder.header().NumberOfAttributes, 2u);
  // The positions are fixed, key length first and block size second.
  EXPECT_EQ(holder.get()->attributes[0].AttributeType, CSSM_ATTRIBUTE_KEY_LENGTH);
  EXPECT_EQ(holder.get()->attributes[1].AttributeType, CSSM_ATTRIBUTE_BLOCK_SIZE);
}

// Callers with large enough buffers see the sizes as the table gives them:
// key data of a 5000-byte buffer comes down to the schedule size, key
// material of 32 octets to the key length.
TEST(CspKeyGen, SymmetricCodesSetAlgorithmKeyDataAndKeyLength) {
  struct Case {
    int32_t code;
    uint32_t algorithm, keyData, keyLength;
  };
  // The 5000-byte buffer and the 32 octets are above every row's sizes (at most 4168 and 26), so
  // both lengths have to come down to the row. Codes 2 and 11 are both RC2, with 8 and 5 octets of
  // key.
  const Case cases[] = {
      {0, CSSM_ALGID_DES, 128, 8},       {1, CSSM_ALGID_3DES_2KEY_EDE, 256, 16},
      {2, CSSM_ALGID_RC2, 128, 8},       {3, CSSM_ALGID_RC4, 1032, 8},
      {4, CSSM_ALGID_RC5, 140, 26},      {5, CSSM_ALGID_IDEA, 432, 16},
      {6, CSSM_ALGID_BLOWFISH, 4168, 8}, {11, CSSM_ALGID_RC2, 40, 5},
  };
  for (const Case& c : cases) {
    KeyGenCall call;
    call.set(c.code);
    EXPECT_EQ(call.holder.header().AlgorithmType, c.algorithm) << c.code;
    // In spite of its name, the attribute holds the size of the key data, not of the raw key: 128
    // for DES, whose key has 8 octets.
    EXPECT_EQ(attribute_value(call.holder, CSSM_ATTRIBUTE_KEY_LENGTH), c.keyData) << c.code;
    EXPECT_EQ(call.key.KeyData.Length, c.keyData) << c.code;
    EXPECT_EQ(call.parameter.Length, c.keyLength) << c.code;
  }
}

// A Length is a buffer's size or the octets held: the builder never makes
// it larger than the caller gave, so no service reads or writes past it.
TEST(CspKeyGen, LengthsAreNeverRaised) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  CspHolder holder(toolkit.get(), CSP_CreateKeyGenContext);
  // Both are below what code 0 asks for, which is 128 bytes of key data and 8 octets of key.
  std::vector<uint8_t> keyBuffer(100), material(5);
  CSSM_KEY key{};
  key.KeyData = {100, keyBuffer.data()};
  CSSM_DATA shortKey = {5, material.data()};
  CSP_SetKeyGenAlgorithm(holder.session(), holder.get(), 0, 0, &key, nullptr, &shortKey);
  EXPECT_EQ(key.KeyData.Length, 100u);
  EXPECT_EQ(shortKey.Length, 5u);
  // The attribute still gives the full 128, so it can be larger than the buffer the caller has.
  EXPECT_EQ(attribute_value(holder, CSSM_ATTRIBUTE_KEY_LENGTH), 128u);

  CSSM_KEY noBuffer{};  // the service allocates for an empty KeyData
  CSP_SetKeyGenAlgorithm(holder.session(), holder.get(), 6, 0, &noBuffer, nullptr, nullptr);
  EXPECT_EQ(noBuffer.KeyData.Length, 0u);
  EXPECT_EQ(noBuffer.KeyData.Data, nullptr);
}

TEST(CspKeyGen, RsaCodeSetsBlockSizeKeyCapacityAndExponent) {
  // The block size is the modulus length in bytes, 1024 / 8 = 128. For 1000 bits the expected
  // value is 0, not 125.
  const std::pair<uint32_t, uint32_t> sizes[] = {{512, 64}, {1024, 128}, {2048, 256}, {1000, 0}};
  for (const auto& [bits, blockSize] : sizes) {
    const tk_test::ContextPtr toolkit = tk_test::open_context();
    CspHolder holder(toolkit.get(),
                     CSP_CreateDigestContext);  // rewritten into a key-generation context
    std::vector<uint8_t> publicBuffer(5000), privateBuffer(5000), exponent(8, 0xee);
    CSSM_KEY publicKey{}, privateKey{};
    publicKey.KeyData = {5000, publicBuffer.data()};
    privateKey.KeyData = {5000, privateBuffer.data()};
    // The Length of 0 does not hold the builder back: for this code the parameter is an output,
    // and its buffer must have room for three bytes.
    CSSM_DATA parameter = {0, exponent.data()};
    CSP_SetKeyGenAlgorithm(holder.session(), holder.get(), 7, bits, &publicKey, &privateKey,
                           &parameter);
    EXPECT_EQ(holder.header().ContextType, CSSM_ALGCLASS_KEYGEN);
    EXPECT_EQ(holder.header().AlgorithmType, CSSM_ALGID_SHA1WithRSA);
    EXPECT_EQ(holder.header().NumberOfAttributes, 2u);
    EXPECT_EQ(holder.get()->attributes[0].AttributeType, CSSM_ATTRIBUTE_KEY_LENGTH);
    EXPECT_EQ(attribute_value(holder, CSSM_ATTRIBUTE_BLOCK_SIZE), blockSize) << bits;
    EXPECT_EQ(publicKey.KeyData.Length, 2000u);
    EXPECT_EQ(privateKey.KeyData.Length, 2000u);
    EXPECT_EQ(parameter.Length, 3u);
    // The exponent is 65537, written as 01 00 01. The fourth byte keeps its fill value, so nothing
    // is written past the three.
    EXPECT_EQ(Bytes(exponent.begin(), exponent.begin() + 4), tk_test::from_hex("010001ee"));
  }
}

TEST(CspKeyGen, DsaCodeSetsOnlyAlgorithmAndParameter) {
  KeyGenCall call;
  call.set(8);
  EXPECT_EQ(call.holder.header().AlgorithmType, CSSM_ALGID_DSA);
  // Zero means the attribute is there but was not set; a missing one would give 0xdeadbeef.
  EXPECT_EQ(attribute_value(call.holder, CSSM_ATTRIBUTE_KEY_LENGTH), 0u);
  EXPECT_EQ(call.key.KeyData.Length, 5000u);
  // The parameter comes down from 32 to 8, while the key keeps its full 5000.
  EXPECT_EQ(call.parameter.Length, 8u);
}

TEST(CspKeyGen, CodesWithoutARowChangeNothing) {
  // The gap between codes 8 and 11, the values just above 11, and one far above and one below the
  // range.
  for (const int32_t code : {9, 10, 12, 13, 100, -1}) {
    KeyGenCall call;
    // Whole records are compared, so a change to the type, the algorithm or the attribute count
    // would show as well.
    const Bytes contextBefore = raw(*call.holder.context());
    const Bytes holderBefore = raw(*call.holder.get());
    call.set(code, 1024);
    EXPECT_EQ(raw(*call.holder.context()), contextBefore) << code;
    EXPECT_EQ(raw(*call.holder.get()), holderBefore) << code;
    EXPECT_EQ(call.key.KeyData.Length, 5000u);
    EXPECT_EQ(call.parameter.Length, 32u);
  }
}

TEST(CspKeyHeader, WritesEveryFieldInOrderAndOnlyTheDatesGiven) {
  CSSM_KEYHEADER header;
  // A non-zero fill, so a field the function fails to write cannot pass for a zero it was meant to
  // store.
  std::memset(&header, 0xa5, sizeof header);
  const CSSM_DATE end = {{'2', '0', '3', '0'}, {'1', '2'}, {'3', '1'}};
  // Attributes come before usage in this call, the reverse of CSP_GenerateKey. A mix-up would
  // compile, as both are plain numbers.
  CSP_SetKeyHeader(&header, CSP_KEYBLOB_PLAIN, CSP_KEYFORMAT_PLAIN, CSSM_ALGID_DES,
                   CSSM_KEYCLASS_SESSION_KEY, 1024, 0x20000000, 9, nullptr, &end, 3, 4);
  EXPECT_EQ(header.HeaderVersion, 2u);
  EXPECT_EQ(std::memcmp(&header.CspId, &CSP_PROVIDER_GUID, sizeof header.CspId), 0);
  EXPECT_EQ(header.BlobType, 2u);
  EXPECT_EQ(header.Format, 0u);
  EXPECT_EQ(header.AlgorithmId, CSSM_ALGID_DES);
  EXPECT_EQ(header.KeyClass, 2u);
  EXPECT_EQ(header.KeySizeInBits, 1024u);
  EXPECT_EQ(header.KeyAttr, 0x20000000u);
  EXPECT_EQ(header.KeyUsage, 9u);
  // Reads on from Year through Month and Day, 4 + 2 + 2 bytes. The date not given is cleared to
  // zeros and does not keep the fill.
  EXPECT_EQ(Bytes(header.StartDate.Year, header.StartDate.Year + 8), Bytes(8, 0));
  EXPECT_EQ(Bytes(header.EndDate.Year, header.EndDate.Year + 8), tk_test::bytes_of("20301231"));
  EXPECT_EQ(header.WrapAlgorithmId, 3u);
  EXPECT_EQ(header.WrapMode, 4u);
  EXPECT_EQ(header.Reserved, 0u);

  // A null header must be ignored. There is nothing to compare, so the check is that the call
  // returns.
  CSP_SetKeyHeader(nullptr, 2, 0, 14, 2, 0, 0, 0, nullptr, nullptr, 0, 0);
}

}  // namespace
