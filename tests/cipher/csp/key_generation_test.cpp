// Symmetric key generation: the key data each algorithm keeps, the header,
// RC2's effective bits and RC5's rounds, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "cipher/block/seed.h"
#include "cipher/block64/blowfish.h"
#include "cipher/block64/des.h"
#include "cipher/block64/idea.h"
#include "cipher/block64/rc2.h"
#include "cipher/block64/rc4.h"
#include "cipher/block64/rc5.h"
#include "cipher/csp/cipher_descriptor.h"
#include "service_fixtures.h"

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::kCsp;
using csp_test::ServiceKey;
using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// Gives 0x31, 0x38, 0x3f and so on. The bytes of a key differ from each other, so one that is
// skipped or swapped shows in the schedule.
Bytes key_bytes(std::size_t n) {
  Bytes key(n);
  for (std::size_t i = 0; i < n; ++i) key[i] = static_cast<uint8_t>(0x31 + 7 * i);
  return key;
}

// Takes a value's bytes as they lie in memory, padding included. Comparing two records this way
// needs every byte of both to be set alike.
template <class T>
Bytes bytes_of(const T& value, std::size_t size = sizeof(T)) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return Bytes(p, p + size);
}

Bytes key_data(const ServiceKey& key) {
  const CSSM_DATA& d = key.key().KeyData;
  return Bytes(d.Data, d.Data + d.Length);
}

TEST(CspGenerateKey, MakesTheScheduleAndTheHeader) {
  const Bytes raw = key_bytes(8);
  Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_DES);
  CSSM_DATE start{{'2', '0', '2', '6'}, {'0', '1'}, {'0', '2'}};
  context.set_date(CSSM_ATTRIBUTE_START_DATE, &start);
  CSSM_DATA material = data_of(raw);
  // The empty KeyData makes the service allocate the block, which the test frees at the end.
  CSSM_KEY key{};
  // Usage comes before attributes here, and the two values differ so that an exchange would show.
  // CSP_SetKeyHeader takes them in the opposite order.
  ASSERT_EQ(CSP_GenerateKey(kCsp, context.handle(), nullptr, 0x11, 0x22, &material, &key), 0);
  const CSSM_KEYHEADER& h = key.KeyHeader;
  EXPECT_EQ(h.HeaderVersion, 2u);
  EXPECT_EQ(h.BlobType, CSP_KEYBLOB_PLAIN);
  EXPECT_EQ(h.Format, CSP_KEYFORMAT_PLAIN);
  EXPECT_EQ(h.AlgorithmId, CSSM_ALGID_DES);
  EXPECT_EQ(h.KeyClass, CSSM_KEYCLASS_SESSION_KEY);
  // The size counts the stored schedule, 8 * 128 bits, not the 8 bytes of raw key.
  EXPECT_EQ(h.KeySizeInBits, 1024u);
  EXPECT_EQ(h.KeyUsage, 0x11u);
  EXPECT_EQ(h.KeyAttr, 0x22u);
  EXPECT_EQ(to_hex(bytes_of(h.StartDate)), to_hex(bytes_of(start)));
  // No end date was set in the context, so all eight bytes are zero rather than digits.
  EXPECT_EQ(to_hex(bytes_of(h.EndDate)), "0000000000000000");
  EXPECT_EQ(h.WrapAlgorithmId, 0u);
  ASSERT_EQ(key.KeyData.Length, 128u);
  DES_KEY_SCHEDULE ks;
  DES_SetKey(&ks, raw.data());
  EXPECT_EQ(to_hex(Bytes(key.KeyData.Data, key.KeyData.Data + 128)), to_hex(bytes_of(ks)));
  std::free(key.KeyData.Data);
}

// Each algorithm's key data is its schedule or state as its own key
// function makes it from the raw key.
TEST(CspGenerateKey, KeyDataOfEveryAlgorithm) {
  // Sixteen bytes are a valid key for each algorithm below. The contexts carry no attributes for
  // RC2 or RC5, hence the defaults of 1024 effective bits and 12 rounds in the expected records.
  const Bytes k16 = key_bytes(16);
  DES3_KEY_SCHEDULE2 des3;
  DES3_SetKey2(&des3, k16.data());
  RC2_KEY_SCHEDULE rc2;
  RC2_SetKey(&rc2, 16, k16.data(), 1024);
  RC4_KEY_STATE rc4;
  RC4_SetKey(&rc4, k16.data(), 16);
  RC5_KEY_RECORD rc5;
  RC5_SetKey(&rc5, k16.data(), 16, 12);
  IDEA_KEY_RECORD idea;
  IDEA_SetKey(&idea, k16.data());
  static BLOWFISH_KEY_STATE blowfish;
  Blowfish_SetKey(&blowfish, k16.data(), 16);
  SEED_KEY_SCHEDULE seed;
  SEED_SetKey(&seed, k16.data());
  struct Case {
    uint32_t algorithm;
    Bytes want;
  };
  const Case cases[] = {
      {CSSM_ALGID_3DES_2KEY_EDE, bytes_of(des3)},
      {CSSM_ALGID_RC2, bytes_of(rc2)},
      {CSSM_ALGID_RC4, bytes_of(rc4)},
      {CSSM_ALGID_RC5, bytes_of(rc5)},
      {CSSM_ALGID_IDEA, bytes_of(idea)},
      {CSSM_ALGID_BLOWFISH, bytes_of(blowfish)},
      {ALGID_SEED, bytes_of(seed)},
  };
  for (const Case& c : cases) {
    ServiceKey key(c.algorithm, k16);
    ASSERT_EQ(key.result(), 0) << c.algorithm;
    // As with DES, the header gives the size of the whole record in bits, whatever the length of
    // the raw key.
    EXPECT_EQ(key.key().KeyHeader.KeySizeInBits, 8 * c.want.size()) << c.algorithm;
    EXPECT_EQ(to_hex(key_data(key)), to_hex(c.want)) << c.algorithm;
  }
}

TEST(CspGenerateKey, RefusalsAndCodes) {
  struct Case {
    const char* what;
    uint32_t contextType, algorithm;
    std::size_t material;  // raw key bytes; SIZE_MAX: no material
    CSSM_DATA keyData;
    uint32_t code;
  };
  static uint8_t buffer[200];
  constexpr std::size_t kNone = SIZE_MAX;
  // KeyData must have both Length and Data or neither. DES, 3DES, IDEA and SEED are tried one byte
  // short of their key length, while RC2, RC4 and Blowfish are refused here only for an empty key.
  // The last row offers 127 bytes for a schedule of 128.
  const Case cases[] = {
      {"a symmetric context", 4, CSSM_ALGID_DES, 8, {}, CSP_ERR_CONTEXT_TYPE},
      {"key data Length without Data", 10, CSSM_ALGID_DES, 8, {8, nullptr}, CSP_ERR_KEY_UNUSABLE},
      {"key data Data without Length", 10, CSSM_ALGID_DES, 8, {0, buffer}, CSP_ERR_KEY_UNUSABLE},
      {"no material", 10, CSSM_ALGID_DES, kNone, {}, CSP_ERR_NULL_POINTER},
      {"an unknown algorithm", 10, 99, 8, {}, CSP_ERR_UNKNOWN_ALGORITHM},
      {"DES with 7 bytes", 10, CSSM_ALGID_DES, 7, {}, CSP_ERR_BAD_DATA},
      {"3DES with 15 bytes", 10, CSSM_ALGID_3DES_2KEY_EDE, 15, {}, CSP_ERR_BAD_DATA},
      {"IDEA with 15 bytes", 10, CSSM_ALGID_IDEA, 15, {}, CSP_ERR_BAD_DATA},
      {"SEED with 15 bytes", 10, ALGID_SEED, 15, {}, CSP_ERR_BAD_DATA},
      {"RC2 with no byte", 10, CSSM_ALGID_RC2, 0, {}, CSP_ERR_BAD_DATA},
      {"RC4 with no byte", 10, CSSM_ALGID_RC4, 0, {}, CSP_ERR_BAD_DATA},
      {"Blowfish with no byte", 10, CSSM_ALGID_BLOWFISH, 0, {}, CSP_ERR_BAD_DATA},
      {"key data below the schedule",
       10,
       CSSM_ALGID_DES,
       8,
       {127, buffer},
       CSP_ERR_BUFFER_TOO_SMALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Context context(c.contextType, c.algorithm);
    // One byte more than the material, so data() is non-null even for an empty key and only the
    // length is at fault. DES with 7 bytes allocates 8 and states 7; RC2 with no byte allocates 1
    // and states 0. For kNone the vector is empty and a null pointer is passed instead.
    Bytes raw = key_bytes(c.material == kNone ? 0 : c.material + 1);
    CSSM_DATA material{static_cast<uint32_t>(raw.size() - (c.material == kNone ? 0 : 1)),
                       raw.data()};
    CSSM_KEY key{};
    key.KeyData = c.keyData;
    EXPECT_EQ(CSP_GenerateKey(kCsp, context.handle(), nullptr, 0, 0,
                              c.material == kNone ? nullptr : &material, &key),
              -1);
    EXPECT_EQ(CSP_GetLastError(), c.code);
    // A refusal leaves KeyData as it was, so the caller has no new block to free.
    EXPECT_EQ(key.KeyData.Data, c.keyData.Data);
    EXPECT_EQ(key.KeyData.Length, c.keyData.Length);
  }
  Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_DES);
  // The length is right for DES, so the missing Data is the reason for the refusal.
  CSSM_DATA noData{8, nullptr};
  CSSM_KEY key{};
  EXPECT_EQ(CSP_GenerateKey(kCsp, context.handle(), nullptr, 0, 0, &noData, &key), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BAD_DATA);
  // Both the material and the key are bad now. The code shows that the missing key is reported
  // ahead of the material.
  EXPECT_EQ(CSP_GenerateKey(kCsp, context.handle(), nullptr, 0, 0, &noData, nullptr), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_KEY);
  // A missing context is likewise reported ahead of the bad material.
  EXPECT_EQ(CSP_GenerateKey(kCsp, 0, nullptr, 0, 0, &noData, &key), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
}

TEST(CspGenerateKey, WritesIntoTheCallersBufferOrAGivenContextsCopy) {
  const Bytes raw = key_bytes(8);
  CSSM_DATA material = data_of(raw);
  // The fill value shows below whether anything was written behind the schedule.
  Bytes buffer(200, 0xee);
  CSSM_KEY key{};
  key.KeyData = data_of(buffer);
  Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_DES);
  // The handle is 0 and the context comes as a header. Digest init refuses a context passed this
  // way, but here the result goes into the key, so nothing is lost with the context.
  ASSERT_EQ(CSP_GenerateKey(kCsp, 0, &context.record().header, 0, 0, &material, &key), 0);
  EXPECT_EQ(key.KeyData.Data, buffer.data());
  // Length goes in as the capacity, 200, and comes back as the bytes used, 128. The next byte
  // still has its fill value.
  EXPECT_EQ(key.KeyData.Length, 128u);
  EXPECT_EQ(buffer[128], 0xee);
}

// The expected key data, made by RC2's own key function with the effective bits stated outright.
Bytes rc2_schedule(const Bytes& raw, int32_t bits) {
  RC2_KEY_SCHEDULE ks;
  RC2_SetKey(&ks, static_cast<uint32_t>(raw.size()), raw.data(), bits);
  return bytes_of(ks);
}

// A 5-byte RC2 key runs 40 effective bits whatever the context says;
// otherwise the effective-bits attribute counts, 1024 when absent.
TEST(CspGenerateKey, Rc2EffectiveBits) {
  struct Case {
    std::size_t keyLength;
    // Wider than the attribute, so -1 can stand for "none" without taking a value from the uint32
    // range.
    int64_t attribute;  // -1: none
    int32_t bits;
  };
  // The attribute 64 is ignored for 5 bytes and obeyed for 16. The last case shows the upper
  // limit: 2048 runs as 1024.
  for (const Case c : {Case{5, -1, 40}, Case{5, 64, 40}, Case{16, -1, 1024}, Case{16, 64, 64},
                       Case{8, 2048, 1024}}) {
    SCOPED_TRACE(testing::Message() << c.keyLength << " " << c.attribute);
    const Bytes raw = key_bytes(c.keyLength);
    Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_RC2);
    if (c.attribute >= 0) {
      context.set_uint32(CSSM_ATTRIBUTE_EFFECTIVE_BITS, static_cast<uint32_t>(c.attribute));
    }
    ServiceKey key(CSSM_ALGID_RC2, raw, &context);
    ASSERT_EQ(key.result(), 0);
    EXPECT_EQ(to_hex(key_data(key)), to_hex(rc2_schedule(raw, c.bits)));
  }
  // The descriptor's own key slot: 40 bits for 5 bytes, else 1024.
  for (const std::size_t n : {std::size_t{5}, std::size_t{16}}) {
    const Bytes raw = key_bytes(n);
    CSSM_DATA material = data_of(raw);
    CSSM_KEY key{};
    // The slot receives no context and so cannot see an effective-bits attribute; only the key
    // length decides.
    ASSERT_EQ(RC2_CspSetKey(&material, &key), 0);
    EXPECT_EQ(to_hex(Bytes(key.KeyData.Data, key.KeyData.Data + key.KeyData.Length)),
              to_hex(rc2_schedule(raw, n == 5 ? 40 : 1024)));
    std::free(key.KeyData.Data);
  }
}

// Encrypts through the service with a key and a mode but no rounds attribute, so the result shows
// the round count the key itself carries.
Bytes rc5_ecb(CSSM_KEY* key, const Bytes& block) {
  Context context(CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_RC5);
  context.set_key(key);
  context.set_uint32(CSSM_ATTRIBUTE_MODE, CSSM_ALGMODE_ECB);
  Bytes out(block.size());
  CSSM_DATA input = data_of(block), output = data_of(out);
  uint32_t produced = 0;
  CSSM_DATA remainder{};  // no padding attribute: nothing is added
  EXPECT_EQ(CSP_EncryptData(kCsp, context.handle(), nullptr, &input, 1, &output, 1, &produced,
                            &remainder),
            0);
  EXPECT_EQ(produced, block.size());
  EXPECT_EQ(remainder.Length, 0u);
  // Freeing is right whether or not the service allocated a remainder, since free accepts null.
  std::free(remainder.Data);
  return out;
}

// A key keeps the rounds of its context (12 when absent, above 16 counts as
// 16): a later key generation, with another count or none, leaves the
// rounds of keys already made alone.
TEST(CspGenerateKey, Rc5KeysKeepTheirRounds) {
  const Bytes raw = from_hex("000102030405060708090a0b0c0d0e0f");
  const Bytes block = from_hex("0001020304050607");
  // The ciphertexts of block under raw with 12 and with 16 rounds, used to tell which count a key
  // really runs.
  const char* const kRc5_12 = "c8d3b3c486700cfa";
  const char* const kRc5_16 = "3e2e95357027d896";
  // The context is local and gone when the lambda returns, so a key can rely only on what was
  // copied into it.
  auto make = [&](int64_t rounds) {  // -1: no rounds attribute
    Context context(CSSM_ALGCLASS_KEYGEN, CSSM_ALGID_RC5);
    if (rounds >= 0) context.set_uint32(CSSM_ATTRIBUTE_ROUNDS, static_cast<uint32_t>(rounds));
    return ServiceKey(CSSM_ALGID_RC5, raw, &context);
  };
  // The order matters: all keys are made before the first encryption. If the round count were
  // shared, key16 would run with the count of a key made after it.
  ServiceKey key16 = make(16);
  ASSERT_EQ(key16.result(), 0);
  ServiceKey key12 = make(-1);
  ServiceKey other(CSSM_ALGID_DES, key_bytes(8));
  ServiceKey key40 = make(40);
  ServiceKey key8 = make(8);
  EXPECT_EQ(to_hex(rc5_ecb(key16.get(), block)), kRc5_16);
  EXPECT_EQ(to_hex(rc5_ecb(key12.get(), block)), kRc5_12);
  // 40 rounds were asked for and 16 are run, so the result equals that of key16.
  EXPECT_EQ(to_hex(rc5_ecb(key40.get(), block)), kRc5_16);

  // No constant is given for 8 rounds, so both the record and the ciphertext are checked against
  // the direct RC5 functions.
  RC5_KEY_RECORD eight;
  RC5_SetKey(&eight, raw.data(), 16, 8);
  EXPECT_EQ(to_hex(key_data(key8)), to_hex(bytes_of(eight)));
  Bytes direct(8);
  RC5_ECBEncrypt(block.data(), direct.data(), &eight, 8);
  EXPECT_EQ(to_hex(rc5_ecb(key8.get(), block)), to_hex(direct));
  // The size is that of the whole record even when fewer rounds are used.
  EXPECT_EQ(key8.key().KeyHeader.KeySizeInBits, 8 * sizeof(RC5_KEY_RECORD));

  // The descriptor's own key slot runs 12 rounds.
  CSSM_DATA material = data_of(raw);
  CSSM_KEY key{};
  ASSERT_EQ(RC5_CspSetKey(&material, &key), 0);
  RC5_KEY_RECORD twelve;
  RC5_SetKey(&twelve, raw.data(), 16, 12);
  EXPECT_EQ(to_hex(Bytes(key.KeyData.Data, key.KeyData.Data + key.KeyData.Length)),
            to_hex(bytes_of(twelve)));
  std::free(key.KeyData.Data);
}

}  // namespace
