// The symmetric service's rules: what update and final hold back and hand
// out, the checks of each step and their codes, padding, key generation.
#include "cipher/csp/symmetric_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cipher/block64/des.h"
#include "cipher/block64/rc2.h"
#include "cipher/block64/rc4.h"
#include "cipher/block64/rc5.h"
#include "cipher/csp/builders.h"
#include "cipher/csp/key_records.h"
#include "service_fixtures.h"
#include "support/csp_holder.h"

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::kCsp;
using csp_test::ServiceKey;
using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

const Bytes kDesKey = from_hex("133457799bbcdff1");
// Used both by des_cbc and by the contexts, which is what makes their outputs comparable.
const Bytes kIv = from_hex("0102030405060708");

// The bytes run 1, 6, 11 and so on modulo 256. As 5 is odd, a value comes back only after 256
// bytes, so swapped or repeated blocks within that span show up.
Bytes message(std::size_t n) {
  Bytes m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(i * 5 + 1);
  return m;
}

// The expected ciphertext, straight from the block cipher and always starting at kIv. It adds no
// padding, so callers pass whole blocks, with the padding bytes already appended.
Bytes des_cbc(const Bytes& plaintext) {
  DES_KEY_SCHEDULE ks;
  DES_SetKey(&ks, kDesKey.data());
  Bytes out(plaintext.size());
  DES_CBCEncrypt(plaintext.data(), out.data(), &ks, static_cast<uint32_t>(plaintext.size()),
                 kIv.data());
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A DES-CBC context with PKCS#5 padding and its key.
struct DesCbc {
  ServiceKey key{CSSM_ALGID_DES, kDesKey};
  Context context{CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_DES};
  // A member because the context stores its address; a local of the constructor would be gone by
  // the time of the init.
  CSSM_DATA iv = data_of(kIv);

  DesCbc() {
    context.set_key(key.get());
    context.set_uint32(CSSM_ATTRIBUTE_PADDING, CSSM_PADDING_PKCS5);
    context.set_uint32(CSSM_ATTRIBUTE_MODE, CSSM_ALGMODE_CBC);
    context.set_data(CSSM_ATTRIBUTE_INIT_VECTOR, &iv);
  }
  CSSM_CC_HANDLE handle() { return context.handle(); }
  const CSP_CONTEXT& record() { return context.record(); }

  // The output descriptor is local and out keeps its size, so produced is the way to learn how
  // many bytes are valid.
  int update(const Bytes& in, Bytes& out, uint32_t* produced) {
    CSSM_DATA input = data_of(in), output = data_of(out);
    return CSP_EncryptDataUpdate(kCsp, handle(), &input, 1, &output, 1, produced);
  }
};

// Copies the remainder out and frees it. The reset to empty matters when the same variable is
// passed on: Length 0 with null Data asks for a new block, while the old pointer would be a freed
// one.
Bytes take(CSSM_DATA& remainder) {
  Bytes out(remainder.Data, remainder.Data + remainder.Length);
  std::free(remainder.Data);
  remainder = CSSM_DATA{};
  return out;
}

// The facade's order: key from raw bytes through a key-generation context,
// a symmetric context from the builders, init, one update, final.
TEST(CspSymmetric, UpdateHoldsBackThePartialBlockAndFinalPadsIt) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  tk_test::CspHolder keyGen(toolkit.get(), CSP_CreateKeyGenContext);
  CSSM_KEY key{};
  Bytes raw = kDesKey;
  CSSM_DATA material = data_of(raw);
  CSP_SetKeyGenAlgorithm(keyGen.session(), keyGen.get(), 0, 0, &key, nullptr, &material);
  ASSERT_EQ(CSP_GenerateKey(kCsp, keyGen.handle(), nullptr, 0, 0, &material, &key), 0);

  struct Case {
    std::size_t length;
    uint32_t produced, held;
    const char* padding;
  };
  // 16 bytes fill two blocks, so nothing is held and a whole block of 08 is added. 5 bytes produce
  // nothing yet, and final completes them with three bytes of 03.
  for (const Case c : {Case{16, 16, 0, "0808080808080808"}, Case{5, 0, 5, "030303"}}) {
    SCOPED_TRACE(c.length);
    tk_test::CspHolder holder(toolkit.get(), CSP_CreateSymmetricContext);
    Bytes iv = kIv;
    CSSM_DATA ivData = data_of(iv);
    CSP_SetSymmetricAlgorithm(holder.session(), holder.get(), 0, 1, &ivData, &key);
    ASSERT_EQ(CSP_EncryptDataInit(kCsp, holder.handle(), nullptr), 0);
    const Bytes msg = message(c.length);
    Bytes out(c.length + 8);
    CSSM_DATA input = data_of(msg), output = data_of(out);
    // Starts at a value the service cannot mean, so the case of 5 bytes proves that 0 is really
    // written.
    uint32_t produced = 99;
    ASSERT_EQ(CSP_EncryptDataUpdate(kCsp, holder.handle(), &input, 1, &output, 1, &produced), 0);
    EXPECT_EQ(produced, c.produced);
    EXPECT_EQ(holder.context()->bufferedCount, c.held);
    CSSM_DATA remainder{};
    ASSERT_EQ(CSP_EncryptDataFinal(kCsp, holder.handle(), &remainder), 0);
    // Cut to what update produced, so that the final block joins on directly; for 5 bytes nothing
    // is left of out.
    out.resize(produced);
    EXPECT_EQ(to_hex(concat(out, take(remainder))),
              to_hex(des_cbc(concat(msg, from_hex(c.padding)))));
  }
  // The key began with empty KeyData, so the service allocated it, and no ServiceKey owns it here.
  std::free(key.KeyData.Data);
}

TEST(CspSymmetric, UpdateRunsWholeChunksAndCarriesTheChainingValue) {
  DesCbc des;
  ASSERT_EQ(CSP_EncryptDataInit(kCsp, des.handle(), nullptr), 0);
  // 1003 is 125 blocks of 8 and 3 bytes more, so 1000 come out and 3 stay in the context.
  const Bytes msg = message(1003);
  Bytes out(1003);
  uint32_t produced = 0;
  ASSERT_EQ(des.update(msg, out, &produced), 0);
  EXPECT_EQ(produced, 1000u);
  EXPECT_EQ(des.record().bufferedCount, 3u);
  const Bytes want = des_cbc(Bytes(msg.begin(), msg.begin() + 1000));
  EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + 1000)), to_hex(want));
  // CBC mixes the last ciphertext block into the next plaintext block, so that block has to be in
  // the record for a following update to continue the chain.
  EXPECT_EQ(to_hex(Bytes(des.record().chaining, des.record().chaining + 8)),
            to_hex(Bytes(want.end() - 8, want.end())));
}

TEST(CspSymmetric, DecryptionHandsOutEveryWholeBlockAndAddsNoPadding) {
  DesCbc des;
  // The last byte is 23 * 5 + 1 = 116, no valid PKCS#5 padding. The context asks for that padding,
  // and decryption succeeds all the same: checking and removing it is left to the caller.
  const Bytes plaintext = message(24);
  const Bytes ciphertext = des_cbc(plaintext);
  ASSERT_EQ(CSP_DecryptDataInit(kCsp, des.handle(), nullptr), 0);
  Bytes out(24);
  CSSM_DATA input = data_of(ciphertext), output = data_of(out);
  uint32_t produced = 0;
  ASSERT_EQ(CSP_DecryptDataUpdate(kCsp, des.handle(), &input, 1, &output, 1, &produced), 0);
  EXPECT_EQ(produced, 24u);
  EXPECT_EQ(to_hex(out), to_hex(plaintext));
  CSSM_DATA remainder{};
  ASSERT_EQ(CSP_DecryptDataFinal(kCsp, des.handle(), &remainder), 0);
  EXPECT_EQ(remainder.Length, 0u);
  EXPECT_NE(remainder.Data, nullptr);  // the caller's block, empty
  std::free(remainder.Data);
}

TEST(CspSymmetric, UpdateChecksAndCodes) {
  const Bytes in = message(16);
  // Filled with ee so that the comparison after the loop reveals a write by one of the refused
  // updates.
  Bytes outArea(24, 0xee);
  uint8_t byte = 0;
  const CSSM_DATA good = data_of(in);
  struct Case {
    const char* what;
    bool decrypt;
    std::vector<CSSM_DATA> inputs, outputs;
    bool nullProduced;
    uint32_t code;
  };
  Bytes scratch(8);  // written to before a later output is found unfit
  // out24 and out8 share outArea, so one check at the end covers both; the output that may be
  // written to has its own storage.
  const CSSM_DATA out24 = data_of(outArea), out8{8, outArea.data()}, scratch8 = data_of(scratch);
  // An 8-byte output without Data is wrong twice for 16 bytes of input: encryption reports the
  // size, decryption the missing Data. In the last row 8 + 16 covers the input, so the size check
  // passes and the second output is found unfit after the first block went to scratch.
  const Case cases[] = {
      {"no input array", false, {}, {out24}, false, CSP_ERR_NULL_POINTER},
      {"no output array", false, {good}, {}, false, CSP_ERR_NULL_POINTER},
      {"no produced", false, {good}, {out24}, true, CSP_ERR_NULL_POINTER},
      {"input count 0", false, {good}, {out24}, false, CSP_ERR_ZERO_COUNT},
      {"first input without Data", false, {{4, nullptr}}, {out24}, false, CSP_ERR_BAD_DATA},
      {"first output Length 0 with Data",
       false,
       {good},
       {{0, &byte}, out24},
       false,
       CSP_ERR_BAD_DATA},
      {"outputs below the input", false, {good}, {out8}, false, CSP_ERR_BUFFER_TOO_SMALL},
      {"encryption: the size check first",
       false,
       {good},
       {{8, nullptr}},
       false,
       CSP_ERR_BUFFER_TOO_SMALL},
      {"decryption: the Data checks first", true, {good}, {{8, nullptr}}, false, CSP_ERR_BAD_DATA},
      {"a later input without Data", false, {good, {1, nullptr}}, {out24}, false, CSP_ERR_BAD_DATA},
      {"a later output without Data",
       false,
       {good},
       {scratch8, {16, nullptr}},
       false,
       CSP_ERR_BAD_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesCbc des;
    // Every row gets a fresh, started context, so no held bytes or ended operation carry over.
    ASSERT_EQ((c.decrypt ? CSP_DecryptDataInit : CSP_EncryptDataInit)(kCsp, des.handle(), nullptr),
              0);
    std::vector<CSSM_DATA> inputs = c.inputs, outputs = c.outputs;
    // The row with count 0 still lists a good input, to show that the count itself is refused and
    // not a missing array; its expected code marks it.
    const bool zeroCount = c.code == CSP_ERR_ZERO_COUNT;
    uint32_t produced = 0;
    const auto update = c.decrypt ? CSP_DecryptDataUpdate : CSP_EncryptDataUpdate;
    // An empty vector stands for a missing array and is passed as null.
    EXPECT_EQ(update(kCsp, des.handle(), inputs.empty() ? nullptr : inputs.data(),
                     zeroCount ? 0 : static_cast<uint32_t>(inputs.size()),
                     outputs.empty() ? nullptr : outputs.data(),
                     static_cast<uint32_t>(outputs.size()), c.nullProduced ? nullptr : &produced),
              -1);
    EXPECT_EQ(CSP_GetLastError(), c.code);
    // A refused update must leave nothing held, even where one block had already been written.
    EXPECT_EQ(des.record().bufferedCount, 0u);
  }
  // Refused before anything is written: the outputs are as they were.
  EXPECT_EQ(to_hex(outArea), std::string(48, 'e'));

  uint32_t produced = 0;
  CSSM_DATA input = good, output = out24;
  EXPECT_EQ(CSP_EncryptDataUpdate(kCsp, 0, &input, 1, &output, 1, &produced), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
  DesCbc notStarted;
  EXPECT_EQ(CSP_EncryptDataUpdate(kCsp, notStarted.handle(), &input, 1, &output, 1, &produced), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);
}

// Outputs as large as the input do not always take the held bytes too.
TEST(CspSymmetric, OutputsTooSmallForTheHeldBytesFail) {
  DesCbc des;
  ASSERT_EQ(CSP_EncryptDataInit(kCsp, des.handle(), nullptr), 0);
  Bytes out(8);
  uint32_t produced = 0;
  ASSERT_EQ(des.update(message(5), out, &produced), 0);
  ASSERT_EQ(produced, 0u);
  // As large as the input, so the plain size comparison passes. With the 5 held bytes the 3 new
  // ones complete a block, and that needs 8 bytes of room.
  Bytes three(3);
  EXPECT_EQ(des.update(message(3), three, &produced), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BUFFER_TOO_SMALL);
  // The held bytes are kept, so the new input was not taken in by the failed call.
  EXPECT_EQ(des.record().bufferedCount, 5u);
}

TEST(CspSymmetric, FinalRemainderRules) {
  struct Case {
    uint32_t length;
    bool data;
    int result;
    uint32_t code;
  };
  uint8_t buffer[16];
  // Length 0 with null Data makes the service allocate; setting just one of the two is bad data; 4
  // bytes cannot take a block and 8 can.
  for (const Case c : {Case{0, false, 0, 0}, Case{0, true, -1, CSP_ERR_BAD_DATA},
                       Case{4, true, -1, CSP_ERR_BUFFER_TOO_SMALL},
                       Case{8, false, -1, CSP_ERR_BAD_DATA}, Case{8, true, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.data);
    DesCbc des;
    // No update follows, so nothing is held and final encrypts a block made of padding alone.
    ASSERT_EQ(CSP_EncryptDataInit(kCsp, des.handle(), nullptr), 0);
    CSSM_DATA remainder{c.length, c.data ? buffer : nullptr};
    EXPECT_EQ(CSP_EncryptDataFinal(kCsp, des.handle(), &remainder), c.result);
    if (c.result != 0) {
      EXPECT_EQ(CSP_GetLastError(), c.code);
      continue;
    }
    EXPECT_EQ(remainder.Length, 8u);  // a whole block of padding
    EXPECT_EQ(to_hex(Bytes(remainder.Data, remainder.Data + 8)),
              to_hex(des_cbc(from_hex("0808080808080808"))));
    // Only the block the service allocated is freed; the other is the local buffer.
    if (!c.data) std::free(remainder.Data);
  }
  DesCbc des;
  // This context was never started, yet the null remainder is reported first; the next final, with
  // a proper remainder, gets the code for the missing init.
  EXPECT_EQ(CSP_EncryptDataFinal(kCsp, des.handle(), nullptr), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NULL_POINTER);
  CSSM_DATA remainder{};
  EXPECT_EQ(CSP_EncryptDataFinal(kCsp, des.handle(), &remainder), -1);  // no init
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);
  EXPECT_EQ(CSP_EncryptDataFinal(kCsp, 0, &remainder), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
}

// RC4 holds nothing back, and its key stream goes on from context to
// context under one key.
TEST(CspSymmetric, Rc4ContinuesItsKeyStreamAcrossContexts) {
  const Bytes raw = from_hex("0102030405");
  ServiceKey key(CSSM_ALGID_RC4, raw);
  ASSERT_EQ(key.result(), 0);
  const Bytes msg = message(2003);
  Bytes all;
  // Stopping after 3 bytes puts the second context in the middle of the key stream, at no block
  // boundary.
  for (const std::size_t n : {std::size_t{3}, std::size_t{2000}}) {
    Context context(CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_RC4);
    // Both contexts point at the same key object, whose key data holds the cipher state; with a
    // copy of the key the second would start the stream again.
    context.set_key(key.get());
    // Padding and CBC are set on purpose: the stream cipher must neither add padding nor hold
    // bytes back, and no IV is needed.
    context.set_uint32(CSSM_ATTRIBUTE_PADDING, CSSM_PADDING_PKCS5);
    context.set_uint32(CSSM_ATTRIBUTE_MODE, CSSM_ALGMODE_CBC);
    ASSERT_EQ(CSP_EncryptDataInit(kCsp, context.handle(), nullptr), 0);
    const Bytes part(msg.begin() + static_cast<std::ptrdiff_t>(all.size()),
                     msg.begin() + static_cast<std::ptrdiff_t>(all.size() + n));
    Bytes out(n);
    CSSM_DATA input = data_of(part), output = data_of(out);
    uint32_t produced = 0;
    ASSERT_EQ(CSP_EncryptDataUpdate(kCsp, context.handle(), &input, 1, &output, 1, &produced), 0);
    EXPECT_EQ(produced, n);
    EXPECT_EQ(context.record().bufferedCount, 0u);
    CSSM_DATA remainder{};
    ASSERT_EQ(CSP_EncryptDataFinal(kCsp, context.handle(), &remainder), 0);
    EXPECT_EQ(remainder.Length, 0u);
    EXPECT_NE(remainder.Data, nullptr);  // a block of at least one byte, the caller's
    std::free(remainder.Data);
    all = concat(all, out);
  }
  RC4_KEY_STATE state;
  RC4_SetKey(&state, raw.data(), static_cast<uint32_t>(raw.size()));
  Bytes want(msg.size());
  // One pass with one state over all 2003 bytes. If the second context had restarted the stream,
  // the bytes from the fourth on would differ.
  RC4_Crypt(msg.data(), want.data(), &state, static_cast<uint32_t>(msg.size()));
  EXPECT_EQ(to_hex(all), to_hex(want));
}

// The null cipher moves no data, however much it is given.
TEST(CspSymmetric, NullCipherProducesNothing) {
  // Key generation writes no key data for this cipher, so the caller's 8-byte buffer gives the key
  // a non-null KeyData.
  ServiceKey key(CSSM_ALGID_CUSTOM, message(8), nullptr, 8);
  ASSERT_EQ(key.result(), 0);
  Context context(CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_CUSTOM);
  context.set_key(key.get());
  context.set_uint32(CSSM_ATTRIBUTE_MODE, 77);  // any mode
  ASSERT_EQ(CSP_EncryptDataInit(kCsp, context.handle(), nullptr), 0);
  const Bytes msg = message(2500);
  Bytes out(2500, 0xee);
  CSSM_DATA input = data_of(msg), output = data_of(out);
  // Must be set to 0 by the call, not just left alone.
  uint32_t produced = 99;
  ASSERT_EQ(CSP_EncryptDataUpdate(kCsp, context.handle(), &input, 1, &output, 1, &produced), 0);
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(out, Bytes(2500, 0xee));
  CSSM_DATA remainder{};
  ASSERT_EQ(CSP_EncryptDataFinal(kCsp, context.handle(), &remainder), 0);
  EXPECT_EQ(remainder.Length, 0u);
  std::free(remainder.Data);
}

TEST(CspSymmetric, InitChecksAndCodes) {
  ServiceKey des(CSSM_ALGID_DES, kDesKey);
  struct Case {
    const char* what;
    uint32_t contextType, algorithm;
    bool keyAttribute;
    void (*tamper)(CSSM_KEY&);
    uint32_t mode;
    int ivLength;  // -1: no IV attribute
    uint32_t code;
  };
  const auto none = [](CSSM_KEY&) {};
  // Rows break one thing in a DES-CBC set-up. The RSA row also changes the key header, so that it
  // passes the check of key against context and gets as far as the algorithm lookup. 127 is one
  // byte less than a DES schedule.
  const Case cases[] = {
      {"no key attribute", 4, CSSM_ALGID_DES, false, none, 4, 8, CSP_ERR_NO_KEY_ATTRIBUTE},
      {"a digest context", 5, CSSM_ALGID_DES, true, none, 4, 8, CSP_ERR_CONTEXT_TYPE},
      {"the key of another algorithm", 4, CSSM_ALGID_RC2, true, none, 4, 8, CSP_ERR_KEY_UNUSABLE},
      {"BlobType not 2", 4, CSSM_ALGID_DES, true, [](CSSM_KEY& k) { k.KeyHeader.BlobType = 3; }, 4,
       8, CSP_ERR_KEY_UNUSABLE},
      {"Format not 0", 4, CSSM_ALGID_DES, true, [](CSSM_KEY& k) { k.KeyHeader.Format = 7; }, 4, 8,
       CSP_ERR_KEY_UNUSABLE},
      {"no key data", 4, CSSM_ALGID_DES, true, [](CSSM_KEY& k) { k.KeyData = {}; }, 4, 8,
       CSP_ERR_KEY_UNUSABLE},
      {"key data shorter than the schedule", 4, CSSM_ALGID_DES, true,
       [](CSSM_KEY& k) { k.KeyData.Length = 127; }, 4, 8, CSP_ERR_KEY_UNUSABLE},
      {"mode 3", 4, CSSM_ALGID_DES, true, none, 3, 8, CSP_ERR_MODE},
      {"an asymmetric context of RSA", 9, CSSM_ALGID_RSA, true,
       [](CSSM_KEY& k) { k.KeyHeader.AlgorithmId = CSSM_ALGID_RSA; }, 4, 8,
       CSP_ERR_UNKNOWN_ALGORITHM},
      {"CBC without IV", 4, CSSM_ALGID_DES, true, none, 4, -1, CSP_ERR_IV},
      {"CBC with a 7-byte IV", 4, CSSM_ALGID_DES, true, none, 4, 7, CSP_ERR_IV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies the header and the pointer but not the schedule; the tampering never writes through
    // that pointer.
    CSSM_KEY key = des.key();
    c.tamper(key);
    Context context(c.contextType, c.algorithm);
    if (c.keyAttribute) context.set_key(&key);
    context.set_uint32(CSSM_ATTRIBUTE_MODE, c.mode);
    Bytes iv(c.ivLength < 0 ? 0 : static_cast<std::size_t>(c.ivLength), 1);
    CSSM_DATA ivData = data_of(iv);
    // -1 leaves the attribute out, while 7 supplies an IV one byte shorter than the DES block.
    // Both give the same code.
    if (c.ivLength >= 0) context.set_data(CSSM_ATTRIBUTE_INIT_VECTOR, &ivData);
    EXPECT_EQ(CSP_EncryptDataInit(kCsp, context.handle(), nullptr), -1);
    EXPECT_EQ(CSP_GetLastError(), c.code);
  }
  // Has neither mode nor IV, and the code is the one for the mode, so that is checked before the
  // IV.
  Context noMode(CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_DES);
  noMode.set_key(des.get());
  EXPECT_EQ(CSP_DecryptDataInit(kCsp, noMode.handle(), nullptr), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_MODE);
  // ECB takes no IV.
  Context ecb(CSSM_ALGCLASS_SYMMETRIC, CSSM_ALGID_DES);
  ecb.set_key(des.get());
  ecb.set_uint32(CSSM_ATTRIBUTE_MODE, CSSM_ALGMODE_ECB);
  EXPECT_EQ(CSP_EncryptDataInit(kCsp, ecb.handle(), nullptr), 0);
  // Staged operations work on the handle's context only.
  EXPECT_EQ(CSP_EncryptDataInit(kCsp, ecb.handle(), &ecb.record().header), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
  EXPECT_EQ(CSP_EncryptDataInit(kCsp, 0, nullptr), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
}

TEST(CspSymmetric, OneShotsRoundTripOnACopyOfAGivenContext) {
  DesCbc des;
  const Bytes msg = message(21);
  // 21 bytes give 16 from the update part and one padded block in the remainder, 24 in all, which
  // also fits plainArea on the way back.
  Bytes cipherArea(29), plainArea(29);
  CSSM_DATA input = data_of(msg), output = data_of(cipherArea);
  uint32_t produced = 0;
  CSSM_DATA remainder{};
  ASSERT_EQ(
      CSP_EncryptData(kCsp, des.handle(), nullptr, &input, 1, &output, 1, &produced, &remainder),
      0);
  cipherArea.resize(produced);
  // take also empties remainder, so the decryption below gets a new block from the service.
  const Bytes ciphertext = concat(cipherArea, take(remainder));
  EXPECT_EQ(to_hex(ciphertext), to_hex(des_cbc(concat(msg, from_hex("030303")))));

  // On a copy: the handle names no context, the given header does, and
  // its own record is left alone.
  DesCbc given;
  input = data_of(ciphertext);
  output = data_of(plainArea);
  ASSERT_EQ(CSP_DecryptData(kCsp, 0, &given.record().header, &input, 1, &output, 1, &produced,
                            &remainder),
            0);
  // All 24 bytes come back, the three padding bytes included, so only the first 21 are compared
  // with the message.
  EXPECT_EQ(produced, 24u);
  EXPECT_EQ(to_hex(Bytes(plainArea.begin(), plainArea.begin() + 21)), to_hex(msg));
  EXPECT_EQ(take(remainder).size(), 0u);
  // Still null: the cipher was set up in the copy and not in this record.
  EXPECT_EQ(given.record().cipherDescriptor, nullptr);

  EXPECT_EQ(CSP_EncryptData(kCsp, 0, nullptr, &input, 1, &output, 1, &produced, &remainder), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
}

TEST(CspSymmetric, ApplyPaddingFillsTheBlock) {
  const CSP_CIPHER_DESCRIPTOR* des = nullptr;
  ASSERT_EQ(CSP_GetDESDescriptor(CSSM_ALGMODE_CBC, &des), 0);
  struct Case {
    uint32_t code;
    uint32_t held;
    const char* block;  // the 8 bytes after padding ("" = left as it was)
  };
  // A block with nothing held is filled completely, and no padding leaves both bytes and count as
  // they were. The custom and ciphertext-stealing codes and the unknown code 12 are not refused
  // but fill with zeros.
  const Case cases[] = {
      {CSSM_PADDING_NONE, 5, "aaaaaaaaaa"},
      {CSSM_PADDING_ZERO, 5, "aaaaaaaaaa000000"},
      {CSSM_PADDING_ONE, 5, "aaaaaaaaaa010101"},
      {CSSM_PADDING_ALTERNATE, 5, "aaaaaaaaaa555555"},
      {CSSM_PADDING_FF, 5, "aaaaaaaaaaffffff"},
      {CSSM_PADDING_PKCS5, 5, "aaaaaaaaaa030303"},
      {CSSM_PADDING_PKCS7, 7, "aaaaaaaaaaaaaa01"},
      {CSSM_PADDING_PKCS5, 0, "0808080808080808"},
      {CSSM_PADDING_ZERO, 0, "0000000000000000"},
      {CSSM_PADDING_CUSTOM, 6, "aaaaaaaaaaaa0000"},
      {CSSM_PADDING_CIPHERSTEALING, 6, "aaaaaaaaaaaa0000"},
      {12, 6, "aaaaaaaaaaaa0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " held " << c.held);
    uint8_t buffer[8];
    // aa is none of the fill values, so a byte that padding failed to write stands out.
    std::memset(buffer, 0xaa, sizeof buffer);
    uint32_t held = c.held;
    ASSERT_EQ(CSP_ApplyPadding(des, buffer, &held, c.code), 0);
    const std::string hex = c.block;
    // held is updated in place. Two hex digits make a byte: ten digits mean it stays at 5, sixteen
    // that it grew to 8.
    EXPECT_EQ(held, hex.size() / 2);
    EXPECT_EQ(to_hex(Bytes(buffer, buffer + held)), hex);
  }
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  uint32_t held = 5;
  // The fill cannot be predicted, so the test checks the new count and that the five held bytes
  // survived.
  ASSERT_EQ(CSP_ApplyPadding(des, buffer, &held, CSSM_PADDING_RANDOM), 0);
  EXPECT_EQ(held, 8u);
  EXPECT_EQ(to_hex(Bytes(buffer, buffer + 5)), "0102030405");

  const CSP_CIPHER_DESCRIPTOR* rc4 = nullptr;
  ASSERT_EQ(CSP_GetRC4Descriptor(&rc4), 0);
  // RC4 has no block to complete, so PKCS#5 adds nothing here, where DES with nothing held gains 8
  // bytes.
  held = 0;
  ASSERT_EQ(CSP_ApplyPadding(rc4, buffer, &held, CSSM_PADDING_PKCS5), 0);
  EXPECT_EQ(held, 0u);
  EXPECT_EQ(CSP_ApplyPadding(nullptr, buffer, &held, CSSM_PADDING_PKCS5), -1);
}

}  // namespace
