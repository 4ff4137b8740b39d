// The MAC service: DES and two-key triple-DES CBC-MAC against OpenSSL,
// MD5-MAC against its model, and the service's rules and codes.
#include "cipher/csp/mac_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/csp/builders.h"
#include "service_fixtures.h"
#include "support/csp_holder.h"
#include "support/test_paths.h"

namespace {

using csp_test::Context;
using csp_test::data_of;
using csp_test::kCsp;
using csp_test::ServiceKey;
using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// Planted as the last error before calls that should store none; reading it back proves that none
// of the steps in between touched the code.
constexpr uint32_t kUntouched = 4321;  // a code no operation stores

// An MD5-MAC key: the raw key bytes as key data; the header is not read.
struct RawKey {
  // Owns the storage key.KeyData points into, so a RawKey must outlive the MACs run with it, and a
  // copied one would still point at the bytes of its source.
  Bytes bytes;
  CSSM_KEY key{};
  // KeyData is taken from the member because raw has already been moved from when the body runs.
  explicit RawKey(Bytes raw) : bytes(std::move(raw)) { key.KeyData = data_of(bytes); }
  CSSM_KEY* get() { return &key; }
};

// A MAC context of the test's own over a key.
struct MacContext {
  Context context;
  // The context stores the key's address and no copy, so the key object must stay alive and in
  // place while the handle is in use.
  MacContext(uint32_t algorithm, CSSM_KEY* key) : context(CSSM_ALGCLASS_MAC, algorithm) {
    context.set_key(key);
  }
  CSSM_CC_HANDLE handle() { return context.handle(); }
};

// The message over updates of buffers whose sizes cycle through `sizes`,
// `perCall` buffers per update.
struct Split {
  // At least one size must be above zero, or feed would never reach the end of a message.
  std::vector<std::size_t> sizes;
  std::size_t perCall;
};
// In order: the whole message as one buffer; one-byte buffers gathered into a single update;
// updates of 3, 7 and 6 bytes; two buffers per update with empty ones among them. Under the last,
// 40 bytes go in as (16, 0), (5, 16), (0, 3).
const Split kSplits[] = {{{1 << 20}, 1}, {{1}, 1 << 20}, {{3, 7, 6}, 1}, {{16, 0, 5}, 2}};

// Cuts msg into buffers, gathers them in call and hands them over whenever perCall have piled up.
// Returns 0 when every update succeeded and stops at the first one that fails.
int feed(CSSM_CC_HANDLE handle, const Bytes& msg, const Split& split, bool verify) {
  // An empty vector may have a null data(), and an update refuses a first buffer without Data, so
  // an empty message points here instead.
  static uint8_t empty = 0;
  std::vector<CSSM_DATA> call;
  std::size_t at = 0;
  auto flush = [&] {
    const auto update = verify ? CSP_VerifyMacUpdate : CSP_GenerateMacUpdate;
    const int rc = update(kCsp, handle, call.data(), static_cast<uint32_t>(call.size()));
    call.clear();
    return rc;
  };
  // The second condition lets an empty message through exactly once, so it still makes one update,
  // with a buffer of length 0.
  for (std::size_t i = 0; at < msg.size() || (i == 0 && msg.empty()); ++i) {
    // The last buffer is cut to what is left: 12 bytes under {3, 7, 6} become 3, 7 and 2.
    const std::size_t n = std::min(split.sizes[i % split.sizes.size()], msg.size() - at);
    call.push_back(
        {static_cast<uint32_t>(n), msg.empty() ? &empty : const_cast<uint8_t*>(msg.data()) + at});
    at += n;
    if (call.size() == split.perCall && flush() != 0) return -1;
  }
  // Sends a batch that never filled up. One-byte buffers under a perCall of 1 << 20 all go out
  // here unless the message reaches that size. An empty call is skipped because a count of 0 is an
  // error.
  return call.empty() ? 0 : flush();
}

// Generates the MAC in the staged form, into a block the service allocates.
Bytes generate(CSSM_CC_HANDLE handle, const Bytes& msg, const Split& split) {
  // Staged calls take their context from the handle alone, so the header argument stays null. The
  // checks are EXPECTs since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(CSP_GenerateMacInit(kCsp, handle, nullptr), 0) << CSP_GetLastError();
  EXPECT_EQ(feed(handle, msg, split, false), 0) << CSP_GetLastError();
  // Length 0 together with null Data asks the service to allocate the block; it then belongs to
  // the caller, who copies it and frees it below.
  CSSM_DATA mac{};
  EXPECT_EQ(CSP_GenerateMacFinal(kCsp, handle, &mac), 0) << CSP_GetLastError();
  Bytes out(mac.Data, mac.Data + mac.Length);
  std::free(mac.Data);
  return out;
}

// Returns the result of the final, 0 for a match and -1 otherwise; failures of init or update are
// reported here, so a caller can read -1 as the verdict on the MAC.
int verify(CSSM_CC_HANDLE handle, const Bytes& msg, const Split& split, const Bytes& mac) {
  EXPECT_EQ(CSP_VerifyMacInit(kCsp, handle, nullptr), 0) << CSP_GetLastError();
  EXPECT_EQ(feed(handle, msg, split, true), 0) << CSP_GetLastError();
  CSSM_DATA given = data_of(mac);
  return CSP_VerifyMacFinal(kCsp, handle, &given);
}

// Every split gives the known MAC; the staged and one-shot verifications
// take it and refuse it with its last byte changed.
void check_known(MacContext& mac, const tk_test::VectorCase& c) {
  SCOPED_TRACE(c.where());
  const Bytes msg = c.bytes("Msg"), want = c.bytes("Mac");
  // All rounds share one context, so each init must also start afresh after the generation or
  // verification that ended just before it.
  for (const Split& split : kSplits) {
    EXPECT_EQ(to_hex(generate(mac.handle(), msg, split)), to_hex(want));
    EXPECT_EQ(verify(mac.handle(), msg, split, want), 0);
  }
  Bytes wrong = want;
  // Flips one bit of the last byte, so a comparison that stopped before the end of the MAC would
  // wrongly accept it.
  wrong.back() ^= 1;
  // Planted before the whole staged run, so the check below also covers the successful init and
  // updates.
  CSP_SetLastError(kUntouched);
  EXPECT_EQ(verify(mac.handle(), msg, kSplits[2], wrong), -1);
  EXPECT_EQ(CSP_GetLastError(), kUntouched);  // a mismatch stores no code
  static uint8_t empty = 0;
  // The one-shot form needs a non-null Data for an empty message as well, for the same reason as
  // in feed.
  CSSM_DATA data = msg.empty() ? CSSM_DATA{0, &empty} : data_of(msg), given = data_of(want);
  EXPECT_EQ(CSP_VerifyMac(kCsp, mac.handle(), nullptr, &data, 1, &given), 0);
  given = data_of(wrong);
  EXPECT_EQ(CSP_VerifyMac(kCsp, mac.handle(), nullptr, &data, 1, &given), -1);
}

std::vector<tk_test::VectorCase> data_file(const std::string& name) {
  return tk_test::load_vector_file(tk_test::data_path("macs/" + name));
}

TEST(CspMac, CbcMacsMatchOpenSsl) {
  const auto cases = data_file("cbc-mac.txt");
  // Other tests pick cases of this file by index: 3, 4 and 6 must be DES and 18 two-key
  // triple-DES, so reordering the file breaks them.
  ASSERT_EQ(cases.size(), 24u);
  for (const auto& c : cases) {
    const uint32_t algorithm =
        c.text("Cipher") == "des" ? CSSM_ALGID_DES : CSSM_ALGID_3DES_2KEY_EDE;
    // The CBC MACs run on the key schedule that key generation writes, not on raw key bytes, so
    // the key has to go through the service first.
    ServiceKey key(algorithm, c.bytes("Key"));
    ASSERT_EQ(key.result(), 0);
    MacContext mac(algorithm, key.get());
    check_known(mac, c);
  }
}

TEST(CspMac, Md5MacMatchesItsModel) {
  const auto cases = data_file("md5-mac.txt");
  // Without this an empty file would let the loop run zero times and the test pass.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    RawKey key(c.bytes("Key"));
    MacContext mac(CSSM_ALGID_MD5, key.get());
    check_known(mac, c);
  }
}

// A key shorter than 16 bytes is repeated from its start.
TEST(CspMac, ShortMd5MacKeyIsRepeated) {
  // Five copies of the three bytes give 15, and the sixteenth is the first byte again, a1.
  RawKey three(from_hex("a1b2c3")), sixteen(from_hex("a1b2c3a1b2c3a1b2c3a1b2c3a1b2c3a1"));
  // Differs from the repeated key in the last byte alone. Its MAC must differ too, which shows
  // that the equality above does not come from key bytes being ignored.
  RawKey other(from_hex("a1b2c3a1b2c3a1b2c3a1b2c3a1b2c3a2"));
  MacContext a(CSSM_ALGID_MD5, three.get()), b(CSSM_ALGID_MD5, sixteen.get()),
      c(CSSM_ALGID_MD5, other.get());
  const Bytes msg = tk_test::bytes_of("message");
  const Bytes mac = generate(a.handle(), msg, kSplits[0]);
  EXPECT_EQ(to_hex(generate(b.handle(), msg, kSplits[0])), to_hex(mac));
  EXPECT_NE(to_hex(generate(c.handle(), msg, kSplits[0])), to_hex(mac));
}

// Each context keeps what its key derives: MACs under different keys may
// run side by side.
TEST(CspMac, InterleavedMd5MacsKeepTheirOwnKeys) {
  const auto cases = data_file("md5-mac.txt");
  ASSERT_GE(cases.size(), 2u);
  RawKey keyA(cases[0].bytes("Key")), keyB(cases[1].bytes("Key"));
  MacContext a(CSSM_ALGID_MD5, keyA.get()), b(CSSM_ALGID_MD5, keyB.get());
  const Bytes msgA = cases[0].bytes("Msg"), msgB = cases[1].bytes("Msg");
  ASSERT_EQ(CSP_GenerateMacInit(kCsp, a.handle(), nullptr), 0);
  // Both inits come before either update: if the state derived from a key were shared, this one
  // would overwrite it and the first MAC would come out under the second key.
  ASSERT_EQ(CSP_GenerateMacInit(kCsp, b.handle(), nullptr), 0);
  ASSERT_EQ(feed(a.handle(), msgA, kSplits[0], false), 0);
  ASSERT_EQ(feed(b.handle(), msgB, kSplits[0], false), 0);
  CSSM_DATA macA{}, macB{};
  ASSERT_EQ(CSP_GenerateMacFinal(kCsp, a.handle(), &macA), 0);
  ASSERT_EQ(CSP_GenerateMacFinal(kCsp, b.handle(), &macB), 0);
  EXPECT_EQ(to_hex(Bytes(macA.Data, macA.Data + 8)), to_hex(cases[0].bytes("Mac")));
  EXPECT_EQ(to_hex(Bytes(macB.Data, macB.Data + 8)), to_hex(cases[1].bytes("Mac")));
  std::free(macA.Data);
  std::free(macB.Data);
}

// A given buffer must offer 128 bytes; a refused final absorbs nothing, so
// it can be repeated with a fit buffer.
TEST(CspMac, FinalOutputRules) {
  const auto cbc = data_file("cbc-mac.txt")[3];  // 7 bytes: a partial last block
  const auto md5 = data_file("md5-mac.txt")[1];
  ServiceKey desKey(CSSM_ALGID_DES, cbc.bytes("Key"));
  RawKey md5Key(md5.bytes("Key"));
  MacContext des(CSSM_ALGID_DES, desKey.get()), md5mac(CSSM_ALGID_MD5, md5Key.get());
  // Runs the same refusals over both kinds of MAC, since each has its own final step.
  for (auto [mac, c] : {std::pair{&des, &cbc}, std::pair{&md5mac, &md5}}) {
    SCOPED_TRACE(c->where());
    const Bytes msg = c->bytes("Msg");
    ASSERT_EQ(CSP_GenerateMacInit(kCsp, mac->handle(), nullptr), 0);
    ASSERT_EQ(feed(mac->handle(), msg, kSplits[0], false), 0);
    // 100 is below the required 128. The 0xee filling shows afterwards whether more than the 8 MAC
    // bytes were written.
    Bytes small(100), fit(128, 0xee);
    uint8_t byte = 0;
    struct Refusal {
      CSSM_DATA out;
      uint32_t code;
    };
    // Length and Data must be both empty or both set, so the two half-set outputs are bad data.
    // The one with Length 8 gets that code although 8 is also below 128: the Data check comes
    // before the size check.
    for (Refusal r :
         {Refusal{data_of(small), CSP_ERR_BUFFER_TOO_SMALL}, Refusal{{0, &byte}, CSP_ERR_BAD_DATA},
          Refusal{{8, nullptr}, CSP_ERR_BAD_DATA}}) {
      EXPECT_EQ(CSP_GenerateMacFinal(kCsp, mac->handle(), &r.out), -1);
      EXPECT_EQ(CSP_GetLastError(), r.code);
    }
    EXPECT_EQ(CSP_GenerateMacFinal(kCsp, mac->handle(), nullptr), -1);
    EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NULL_POINTER);
    CSSM_DATA out = data_of(fit);
    // Four finals have been refused by now. Had one of them padded the partial block or closed the
    // digest, the MAC compared below would be wrong.
    ASSERT_EQ(CSP_GenerateMacFinal(kCsp, mac->handle(), &out), 0);
    EXPECT_EQ(out.Length, 8u);
    EXPECT_EQ(to_hex(Bytes(fit.begin(), fit.begin() + 8)), to_hex(c->bytes("Mac")));
    EXPECT_EQ(fit[8], 0xee);
    // The MAC has ended.
    EXPECT_EQ(CSP_GenerateMacFinal(kCsp, mac->handle(), &out), -1);
    // The success set out.Length to 8, which is under 128, yet the code is not the one for a small
    // buffer: whether a MAC is running is checked first.
    EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);
  }
}

// Verification compares the first 8 bytes of the given MAC, and ends the
// MAC whatever it finds.
TEST(CspMac, VerifyComparesEightBytesAndEndsTheMac) {
  const auto c = data_file("md5-mac.txt")[2];
  const Bytes msg = c.bytes("Msg"), want = c.bytes("Mac");
  RawKey key(c.bytes("Key"));
  MacContext mac(CSSM_ALGID_MD5, key.get());
  Bytes longer = want;
  // Makes a 16-byte value whose first 8 bytes are right; the tail must not count.
  longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(verify(mac.handle(), msg, kSplits[0], longer), 0);
  // One byte short, with the bytes that are there correct: a MAC of 7 bytes is refused and not
  // compared as a prefix.
  EXPECT_EQ(verify(mac.handle(), msg, kSplits[0], Bytes(want.begin(), want.end() - 1)), -1);
  EXPECT_EQ(verify(mac.handle(), msg, kSplits[0], from_hex("0000000000000000")), -1);
  CSSM_DATA data = data_of(msg);
  EXPECT_EQ(CSP_VerifyMacUpdate(kCsp, mac.handle(), &data, 1), -1);  // ended by the mismatch
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);

  // The two malformed finals that follow are refused without ending the MAC, unlike a mismatch, so
  // no new init is needed before the next one.
  ASSERT_EQ(CSP_VerifyMacInit(kCsp, mac.handle(), nullptr), 0);
  CSSM_DATA noData{8, nullptr};
  EXPECT_EQ(CSP_VerifyMacFinal(kCsp, mac.handle(), &noData), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BAD_DATA);
  EXPECT_EQ(CSP_VerifyMacFinal(kCsp, mac.handle(), nullptr), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NULL_POINTER);
  CSSM_DATA given = data_of(want);
  // Compares the MAC of an empty message with that of msg, a plain mismatch that stores no code.
  // The code is therefore read after the second call, which finds the MAC ended.
  EXPECT_EQ(CSP_VerifyMacFinal(kCsp, mac.handle(), &given), -1);  // no message this time
  EXPECT_EQ(CSP_VerifyMacFinal(kCsp, mac.handle(), &given), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);
}

TEST(CspMac, InitChecksAndCodes) {
  ServiceKey des(CSSM_ALGID_DES, from_hex("0123456789abcdef"));
  ServiceKey des3(CSSM_ALGID_3DES_2KEY_EDE, from_hex("0123456789abcdeffedcba9876543210"));
  uint8_t raw[4] = {1, 2, 3, 4};
  struct Case {
    const char* what;
    uint32_t contextType, algorithm;
    // Copied before tampering, so a row never alters the key that the other rows share.
    const CSSM_KEY* base;  // null: a raw key of `raw`
    bool keyAttribute;
    void (*tamper)(CSSM_KEY&);
    int result;
    uint32_t code;
  };
  const auto none = [](CSSM_KEY&) {};
  // Rows aim at one check each. The schedule lengths 127 and 128 lie below the 128 and 256 bytes
  // the descriptors ask for. The unknown algorithm is also written into the key header, because a
  // header that disagrees with the context is refused earlier, as the row with another algorithm's
  // key shows.
  const Case cases[] = {
      {"a symmetric context", 4, CSSM_ALGID_DES, &des.key(), true, none, -1, CSP_ERR_CONTEXT_TYPE},
      {"no key attribute", 8, CSSM_ALGID_DES, &des.key(), false, none, -1,
       CSP_ERR_NO_KEY_ATTRIBUTE},
      {"BlobType not 2", 8, CSSM_ALGID_DES, &des.key(), true,
       [](CSSM_KEY& k) { k.KeyHeader.BlobType = 3; }, -1, CSP_ERR_KEY_UNUSABLE},
      {"Format not 0", 8, CSSM_ALGID_DES, &des.key(), true,
       [](CSSM_KEY& k) { k.KeyHeader.Format = 7; }, -1, CSP_ERR_KEY_UNUSABLE},
      {"the key of another algorithm", 8, CSSM_ALGID_3DES_2KEY_EDE, &des.key(), true, none, -1,
       CSP_ERR_KEY_UNUSABLE},
      {"no key data", 8, CSSM_ALGID_DES, &des.key(), true, [](CSSM_KEY& k) { k.KeyData = {}; }, -1,
       CSP_ERR_KEY_UNUSABLE},
      {"not a session key", 8, CSSM_ALGID_DES, &des.key(), true,
       [](CSSM_KEY& k) { k.KeyHeader.KeyClass = CSSM_KEYCLASS_PRIVATE_KEY; }, -1,
       CSP_ERR_KEY_CLASS},
      {"a DES schedule cut short", 8, CSSM_ALGID_DES, &des.key(), true,
       [](CSSM_KEY& k) { k.KeyData.Length = 127; }, -1, CSP_ERR_MAC_KEY_SHORT},
      {"one schedule for two-key 3DES", 8, CSSM_ALGID_3DES_2KEY_EDE, &des3.key(), true,
       [](CSSM_KEY& k) { k.KeyData.Length = 128; }, -1, CSP_ERR_MAC_KEY_SHORT},
      {"an unknown algorithm", 8, 99, &des.key(), true,
       [](CSSM_KEY& k) { k.KeyHeader.AlgorithmId = 99; }, -1, CSP_ERR_UNKNOWN_ALGORITHM},
      {"MD5-MAC: any header", 8, CSSM_ALGID_MD5, nullptr, true,
       [](CSSM_KEY& k) { k.KeyHeader.KeyClass = CSSM_KEYCLASS_PRIVATE_KEY; }, 0, 0},
      {"MD5-MAC: empty key data", 8, CSSM_ALGID_MD5, nullptr, true,
       [](CSSM_KEY& k) { k.KeyData.Length = 0; }, -1, CSP_ERR_KEY_UNUSABLE},
      {"MD5-MAC: no key data", 8, CSSM_ALGID_MD5, nullptr, true,
       [](CSSM_KEY& k) { k.KeyData = {}; }, -1, CSP_ERR_KEY_UNUSABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSSM_KEY key{};
    if (c.base != nullptr) {
      // A shallow copy: KeyData still points at the schedule owned by the ServiceKey. The
      // tampering changes the copy's header, length or pointer and never the bytes, and nothing
      // here frees them.
      key = *c.base;
    } else {
      key.KeyData = {sizeof raw, raw};
    }
    c.tamper(key);
    Context context(c.contextType, c.algorithm);
    // Leaving the attribute out differs from setting it to a null key, which the loop further down
    // covers and which gives another code.
    if (c.keyAttribute) context.set_key(&key);
    CSP_SetLastError(kUntouched);
    EXPECT_EQ(CSP_GenerateMacInit(kCsp, context.handle(), nullptr), c.result);
    EXPECT_EQ(CSP_GetLastError(), c.result == 0 ? kUntouched : c.code);
    CSSM_DATA mac{};
    // A successful init leaves a MAC open, so it is finished here, with no update, and the
    // allocated block freed.
    if (c.result == 0) {
      ASSERT_EQ(CSP_GenerateMacFinal(kCsp, context.handle(), &mac), 0);
      std::free(mac.Data);
    }
  }
  for (const uint32_t algorithm : {CSSM_ALGID_DES, CSSM_ALGID_MD5}) {
    Context noKey(CSSM_ALGCLASS_MAC, algorithm);
    noKey.set_key(nullptr);
    EXPECT_EQ(CSP_VerifyMacInit(kCsp, noKey.handle(), nullptr), -1);
    EXPECT_EQ(CSP_GetLastError(), CSP_ERR_KEY_UNUSABLE);
  }
  MacContext given(CSSM_ALGID_DES, des.get());
  // The handle is valid, but a staged init still refuses a header given beside it.
  EXPECT_EQ(CSP_GenerateMacInit(kCsp, given.handle(), &given.context.record().header), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
  EXPECT_EQ(CSP_GenerateMacInit(kCsp, 0, nullptr), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
}

TEST(CspMac, UpdateChecksAndCodes) {
  RawKey key(from_hex("000102"));
  MacContext mac(CSSM_ALGID_MD5, key.get());
  const Bytes msg = tk_test::bytes_of("0123456789abcdefghij");
  CSSM_DATA good = data_of(msg);
  EXPECT_EQ(CSP_GenerateMacUpdate(kCsp, mac.handle(), &good, 1), -1);  // no init
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_SLOT_FAILED);
  ASSERT_EQ(CSP_GenerateMacInit(kCsp, mac.handle(), nullptr), 0);
  EXPECT_EQ(CSP_GenerateMacUpdate(kCsp, 0, &good, 1), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
  EXPECT_EQ(CSP_GenerateMacUpdate(kCsp, mac.handle(), nullptr, 1), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NULL_POINTER);
  EXPECT_EQ(CSP_GenerateMacUpdate(kCsp, mac.handle(), &good, 0), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_ZERO_COUNT);
  // The good second buffer must not be absorbed when the first is refused; the MAC at the end
  // would show it.
  CSSM_DATA firstBad[2] = {{3, nullptr}, good};
  EXPECT_EQ(CSP_GenerateMacUpdate(kCsp, mac.handle(), firstBad, 2), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BAD_DATA);
  // A later buffer without Data: the ones before it are absorbed.
  CSSM_DATA laterBad[2] = {good, {3, nullptr}};
  // The call fails and yet takes in the 20 bytes of good, so repeating it after an error would
  // count them twice.
  EXPECT_EQ(CSP_GenerateMacUpdate(kCsp, mac.handle(), laterBad, 2), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_BAD_DATA);
  CSSM_DATA out{};
  ASSERT_EQ(CSP_GenerateMacFinal(kCsp, mac.handle(), &out), 0);
  const Bytes got(out.Data, out.Data + out.Length);
  std::free(out.Data);
  // The expected value is the MAC of msg taken in once, which holds only if the refused calls
  // above added nothing besides laterBad's first buffer.
  EXPECT_EQ(to_hex(got), to_hex(generate(mac.handle(), msg, kSplits[0])));
}

TEST(CspMac, OneShotsWorkOnACopyOfAGivenContext) {
  const auto c = data_file("cbc-mac.txt")[4];
  ServiceKey key(CSSM_ALGID_DES, c.bytes("Key"));
  MacContext mac(CSSM_ALGID_DES, key.get());
  const Bytes msg = c.bytes("Msg");
  CSSM_DATA data = data_of(msg), out{};
  // Handle 0 with a header makes the service work on a copy of the context.
  ASSERT_EQ(CSP_GenerateMac(kCsp, 0, &mac.context.record().header, &data, 1, &out), 0);
  EXPECT_EQ(to_hex(Bytes(out.Data, out.Data + out.Length)), to_hex(c.bytes("Mac")));
  EXPECT_EQ(CSP_VerifyMac(kCsp, 0, &mac.context.record().header, &data, 1, &out), 0);
  // Freed only now because the verification above reads this block as its given MAC.
  std::free(out.Data);
  // Still null, so neither one-shot set up its MAC in the caller's record.
  EXPECT_EQ(mac.context.record().macDescriptor, nullptr);

  // A one-shot that fails half-way ends its MAC (MD5-MAC's state included).
  RawKey md5Key(from_hex("00"));
  MacContext md5(CSSM_ALGID_MD5, md5Key.get());
  // The first buffer is good, so the failure comes when the MAC has already begun and there is
  // state to release.
  CSSM_DATA bad[2] = {data, {1, nullptr}};
  EXPECT_EQ(CSP_GenerateMac(kCsp, md5.handle(), nullptr, bad, 2, &out), -1);
  EXPECT_EQ(md5.context.record().algorithmState, nullptr);
  EXPECT_EQ(CSP_VerifyMac(kCsp, 0, &md5.context.record().header, bad, 2, &data), -1);
  EXPECT_EQ(CSP_GenerateMac(kCsp, 0, nullptr, &data, 1, &out), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_NO_CONTEXT);
}

// The facades' way: a MAC context from the builders, by toolkit MAC code.
TEST(CspMac, BuilderContextsByMacCode) {
  const tk_test::ContextPtr toolkit = tk_test::open_context();
  const auto cbc = data_file("cbc-mac.txt");
  const auto md5 = data_file("md5-mac.txt")[0];
  ServiceKey des(CSSM_ALGID_DES, cbc[6].bytes("Key"));
  ServiceKey des3(CSSM_ALGID_3DES_2KEY_EDE, cbc[18].bytes("Key"));
  RawKey raw(md5.bytes("Key"));
  struct Case {
    uint32_t code;
    CSSM_KEY* key;
    const tk_test::VectorCase* c;
  };
  // Code 0 selects DES, 1 two-key triple-DES and 2 the MD5-MAC; each must be paired with a key of
  // its own form, a schedule for the first two and raw bytes for the last.
  for (const Case& k :
       {Case{0, des.get(), &cbc[6]}, Case{1, des3.get(), &cbc[18]}, Case{2, raw.get(), &md5}}) {
    SCOPED_TRACE(k.c->where());
    tk_test::CspHolder holder(toolkit.get(), CSP_CreateMacContext);
    CSP_SetMacAlgorithm(holder.session(), holder.get(), k.key, k.code);
    EXPECT_EQ(to_hex(generate(holder.handle(), k.c->bytes("Msg"), kSplits[2])),
              to_hex(k.c->bytes("Mac")));
  }
}

TEST(CspMac, Lookup) {
  const CSP_MAC_DESCRIPTOR* d = nullptr;
  ASSERT_EQ(CSP_LookupMacDescriptor(CSSM_ALGID_MD5, &d), 0);
  // The lookup hands out the shared descriptor itself, so the addresses are equal.
  EXPECT_EQ(d, CSP_GetMD5MacDescriptor());
  EXPECT_EQ(d->chunkSize, 16u);
  ASSERT_EQ(CSP_LookupMacDescriptor(CSSM_ALGID_DES, &d), 0);
  // The sizes here and below are the least key data an init accepts, the limits behind the
  // short-schedule rows of InitChecksAndCodes.
  EXPECT_EQ(d->keyDataSize, 128u);
  ASSERT_EQ(CSP_LookupMacDescriptor(CSSM_ALGID_3DES_2KEY_EDE, &d), 0);
  EXPECT_EQ(d->keyDataSize, 256u);
  EXPECT_EQ(d->macLength, 8u);
  // A digest algorithm is not a MAC algorithm, though MD5 is accepted as the name of its MAC.
  EXPECT_EQ(CSP_LookupMacDescriptor(CSSM_ALGID_SHA1, &d), -1);
  EXPECT_EQ(CSP_GetLastError(), CSP_ERR_UNKNOWN_ALGORITHM);
}

}  // namespace
