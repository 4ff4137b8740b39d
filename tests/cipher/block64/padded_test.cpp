// The padded functions the toolkit calls directly: three-key triple DES in
// CBC and ECB, RC2 in CBC. Padding is PKCS#5 and checked strictly on the
// way back: a bad pad fails through the result and writes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "cipher/block64/des.h"
#include "cipher/block64/rc2.h"
#include "env/context.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// Tests the padded triple DES and RC2 functions through one typed suite. Each cipher is wrapped in
// a struct of static members with the same signatures, so a single test body serves them all. The
// fixture's call() runs the padded function on sentinel-filled outputs and gathers everything it
// could have written into a Result. The struct's raw() runs the same cipher without padding,
// either to expose the pad bytes of a ciphertext or to build ciphertexts that end in a chosen
// block. The padded function and raw() must therefore agree on key and starting IV. The last test
// calls the ECB functions directly, with null pointers.
constexpr uint32_t kUntouchedLength = 0xdeadbeef;

// Everything one call can change. The tests read it after success and after failure alike, so
// length and out may still hold their sentinels.
struct Result {
  int rc;
  Bytes out;  // the whole output buffer (input length + 8 bytes)
  uint32_t length;
  Bytes iv;
  int32_t status;
};

// Each padded cipher with its raw (unpadded) counterpart, which makes
// ciphertexts of chosen last blocks.
struct Des3Cbc {
  // Says whether the IV moves on to the last ciphertext block; the tests pick the expected IV by
  // it.
  static constexpr bool kChains = true;
  // Says whether a bad pad leaves 30027 in the session's status word; without that the word must
  // stay 0.
  static constexpr bool kWritesStatus = true;
  static Bytes key() { return from_hex("0123456789abcdef23456789abcdef01456789abcdef0123"); }
  static int encrypt(T_ASN1_SESSION* s, const Bytes& k, uint8_t* iv, const uint8_t* in, uint32_t n,
                     uint8_t* out, uint32_t* outLength) {
    return DES3_CBCEncryptPad(s, k.data(), iv, in, n, out, outLength);
  }
  static int decrypt(T_ASN1_SESSION* s, const Bytes& k, uint8_t* iv, const uint8_t* in, uint32_t n,
                     uint8_t* out, uint32_t* outLength) {
    return DES3_CBCDecryptPad(s, k.data(), iv, in, n, out, outLength);
  }
  // The IV comes in by value, so whatever the cipher writes back lands in a copy and the fixture's
  // iv_ stays good for the next comparison.
  static Bytes raw(const Bytes& k, Bytes iv, const Bytes& in, int encrypt) {
    DES_KEY_SCHEDULE ks[3];
    // All 24 key bytes go in through the first pointer; the two other key pointers stay null.
    DES3_PrepareKeys(k.data(), nullptr, nullptr, &ks[0], &ks[1], &ks[2]);
    Bytes out(in.size());
    DES3_CBCCrypt3(in.data(), out.data(), static_cast<uint32_t>(in.size()), &ks[0], &ks[1], &ks[2],
                   iv.data(), encrypt);
    return out;
  }
};

// Shares the key of the CBC struct. The IV parameters exist only to keep the signatures alike: the
// padded functions must leave the IV as it was, and raw() drops it and passes null.
struct Des3Ecb {
  static constexpr bool kChains = false;
  static constexpr bool kWritesStatus = true;
  static Bytes key() { return Des3Cbc::key(); }
  static int encrypt(T_ASN1_SESSION* s, const Bytes& k, uint8_t* iv, const uint8_t* in, uint32_t n,
                     uint8_t* out, uint32_t* outLength) {
    return DES3_ECBEncryptPad(s, k.data(), iv, in, n, out, outLength);
  }
  static int decrypt(T_ASN1_SESSION* s, const Bytes& k, uint8_t* iv, const uint8_t* in, uint32_t n,
                     uint8_t* out, uint32_t* outLength) {
    return DES3_ECBDecryptPad(s, k.data(), iv, in, n, out, outLength);
  }
  static Bytes raw(const Bytes& k, const Bytes&, const Bytes& in, int encrypt) {
    DES_KEY_SCHEDULE ks[3];
    DES3_PrepareKeys(k.data(), nullptr, nullptr, &ks[0], &ks[1], &ks[2]);
    Bytes out(in.size());
    DES3_ECBCrypt3(in.data(), out.data(), static_cast<uint32_t>(in.size()), &ks[0], &ks[1], &ks[2],
                   nullptr, encrypt);
    return out;
  }
};

struct Rc2Cbc {
  static constexpr bool kChains = true;
  static constexpr bool kWritesStatus = false;
  static Bytes key() { return from_hex("88bca90e90875a7f0f79c384627bafb2"); }
  static int encrypt(T_ASN1_SESSION* s, const Bytes& k, uint8_t* iv, const uint8_t* in, uint32_t n,
                     uint8_t* out, uint32_t* outLength) {
    return RC2_CBCEncryptPad(s, k.data(), static_cast<uint32_t>(k.size()), iv, in, n, out,
                             outLength);
  }
  static int decrypt(T_ASN1_SESSION* s, const Bytes& k, uint8_t* iv, const uint8_t* in, uint32_t n,
                     uint8_t* out, uint32_t* outLength) {
    return RC2_CBCDecryptPad(s, k.data(), static_cast<uint32_t>(k.size()), iv, in, n, out,
                             outLength);
  }
  static Bytes raw(const Bytes& k, Bytes iv, const Bytes& in, int encrypt) {
    RC2_KEY_SCHEDULE ks;
    // The effective bits must match what the padded functions derive from the key length, here 8 *
    // 16 = 128. With another value raw() would expand a different key and no comparison would
    // hold.
    RC2_SetKey(&ks, static_cast<uint32_t>(k.size()), k.data(), static_cast<int32_t>(8 * k.size()));
    Bytes out(in.size());
    RC2_CBCCrypt(in.data(), out.data(), static_cast<uint32_t>(in.size()), &ks, iv.data(), encrypt);
    return out;
  }
};

template <typename P>
class Padded : public ::testing::Test {
 protected:
  const Bytes key_ = P::key();
  const Bytes iv_ = from_hex("1234567890abcdef");

  // Calls with an output buffer of input + 8 bytes filled with 0xa5, an
  // output length and a status word that show whether they were written.
  Result call(bool encrypt, const Bytes& in, const Bytes* key = nullptr) const {
    T_ASN1_SESSION session{nullptr, 0};
    // Input + 8 bytes is always room enough: n bytes pad to n / 8 * 8 + 8, which is at most n + 8.
    // The IV is a fresh copy of iv_, so a change to it shows in the Result and does not reach the
    // next call.
    Result r{0, Bytes(in.size() + 8, 0xa5), kUntouchedLength, iv_, 0};
    r.rc = (encrypt ? P::encrypt : P::decrypt)(&session, key ? *key : key_, r.iv.data(), in.data(),
                                               static_cast<uint32_t>(in.size()), r.out.data(),
                                               &r.length);
    r.status = session.status;
    return r;
  }

  static Bytes message(std::size_t n) {
    Bytes m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(0x41 + i);
    return m;
  }
};

using PaddedCiphers = ::testing::Types<Des3Cbc, Des3Ecb, Rc2Cbc>;
TYPED_TEST_SUITE(Padded, PaddedCiphers);

TYPED_TEST(Padded, EncryptionAddsOneToEightBytes) {
  // Covers the empty message, both sides of a block boundary and exact multiples of 8, where a
  // whole block of padding is added.
  for (std::size_t n : {0u, 1u, 7u, 8u, 13u, 16u}) {
    const Bytes m = this->message(n);
    const Result r = this->call(true, m);
    ASSERT_EQ(r.rc, 0) << n;
    // Rounds down to whole blocks and adds one: 13 gives 8 + 8 = 16, while 16 gives 16 + 8 = 24.
    const std::size_t padded = n / 8 * 8 + 8;
    // Must stop the test on failure, because the slices below use the padded length as an offset.
    ASSERT_EQ(r.length, padded) << n;
    // For n = 13 the buffer has 21 bytes and 16 are written, so five sentinels must remain; for n
    // = 8 none are left over.
    EXPECT_EQ(Bytes(r.out.begin() + static_cast<std::ptrdiff_t>(padded), r.out.end()),
              Bytes(n + 8 - padded, 0xa5))
        << "nothing written past the padded length";

    const Bytes ciphertext(r.out.begin(), r.out.begin() + static_cast<std::ptrdiff_t>(padded));
    Bytes expected = m;
    // Each pad byte holds the pad length: 13 bytes grow to 16 with three bytes of value 3, and 8
    // bytes grow to 16 with eight 8s.
    expected.resize(padded, static_cast<uint8_t>(padded - n));
    // Decrypting with raw() keeps the padding, so the pad bytes themselves are compared and not
    // just the message.
    EXPECT_EQ(to_hex(TypeParam::raw(this->key_, this->iv_, ciphertext, 0)), to_hex(expected)) << n;
    // The IV ends holding the last ciphertext block; ECB leaves it alone.
    EXPECT_EQ(r.iv, TypeParam::kChains ? Bytes(ciphertext.end() - 8, ciphertext.end()) : this->iv_);
  }
}

TYPED_TEST(Padded, DecryptionReturnsWhatWentIn) {
  // 0 to 33 meets each remainder modulo 8 at least four times, so each pad length from 1 to 8 is
  // taken off messages of several block counts.
  for (std::size_t n = 0; n <= 33; ++n) {
    const Bytes m = this->message(n);
    const Result sealed = this->call(true, m);
    const Bytes ciphertext(sealed.out.begin(), sealed.out.begin() + sealed.length);
    const Result r = this->call(false, ciphertext);
    ASSERT_EQ(r.rc, 0) << n;
    EXPECT_EQ(r.length, n);
    EXPECT_EQ(to_hex(Bytes(r.out.begin(), r.out.begin() + static_cast<std::ptrdiff_t>(n))),
              to_hex(m));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.iv, TypeParam::kChains ? Bytes(ciphertext.end() - 8, ciphertext.end()) : this->iv_);
  }
}

// In CBC a ciphertext block is still needed to open the block after it, when its own place already
// holds plaintext. The function has to keep a copy, and this test fails if it does not. 21 bytes
// seal to 24, and the session is null, which a successful call must accept.
TYPED_TEST(Padded, DecryptionMayWriteOverItsInput) {
  const Bytes m = this->message(21);
  const Result sealed = this->call(true, m);
  Bytes buffer(sealed.out.begin(), sealed.out.begin() + sealed.length);
  Bytes iv = this->iv_;
  uint32_t length = 0;
  ASSERT_EQ(
      TypeParam::decrypt(nullptr, this->key_, iv.data(), buffer.data(), 24, buffer.data(), &length),
      0);
  EXPECT_EQ(length, 21u);
  EXPECT_EQ(to_hex(Bytes(buffer.begin(), buffer.begin() + 21)), to_hex(m));
}

// Last plaintext blocks whose padding is not PKCS#5, and inputs that are not
// a non-empty whole number of blocks: each fails, and neither the output,
// the output length nor the IV is written.
TYPED_TEST(Padded, BadPaddingFailsAndWritesNothing) {
  const char* badLastBlocks[] = {
      "4142434445464700",  // pad 0
      "4142434445464709",  // pad 9
      "4142434445464710",  // pad 16: would drop a whole block
      "4142434445464714",  // pad 20
      "4142434445464719",  // pad 25
      "41424344454647ff",  // pad 255
      "4142434445460203",  // pad 3, one pad byte wrong
      "0808080808080809",  // pad 9 over eight 8s
      "0708080808080808",  // pad 8, first pad byte wrong
      "0808080808070808",  // pad 8, a middle pad byte wrong
      "4142434445464702",  // pad 2, the byte before is not 2
  };
  for (const char* last : badLastBlocks) {
    const Bytes lastBlock = from_hex(last);
    // A good block goes first, so a function that wrote plaintext before checking the pad would be
    // caught by the changed output bytes.
    Bytes plaintext = this->message(8);
    plaintext.insert(plaintext.end(), lastBlock.begin(), lastBlock.end());
    const Bytes ciphertext = TypeParam::raw(this->key_, this->iv_, plaintext, 1);
    const Result r = this->call(false, ciphertext);
    EXPECT_EQ(r.rc, -1) << last;
    // 24 is the 16 bytes of ciphertext plus the 8 spare ones that call() adds.
    EXPECT_EQ(r.out, Bytes(24, 0xa5)) << last;
    EXPECT_EQ(r.length, kUntouchedLength) << last;
    EXPECT_EQ(r.iv, this->iv_) << last;
    // The triple DES functions report a bad pad in the session as well; RC2 reports it through the
    // result alone.
    EXPECT_EQ(r.status, TypeParam::kWritesStatus ? 30027 : 0) << last;
  }
  // Lengths that encryption can never produce: it gives at least 8 bytes and always a multiple of
  // 8. The status word is not compared for these.
  for (std::size_t n : {0u, 7u, 9u, 12u, 23u}) {
    const Result r = this->call(false, this->message(n));
    EXPECT_EQ(r.rc, -1) << n;
    EXPECT_EQ(r.out, Bytes(n + 8, 0xa5)) << n;
    EXPECT_EQ(r.length, kUntouchedLength) << n;
    EXPECT_EQ(r.iv, this->iv_) << n;
  }
}

// The accepted counterparts of the bad blocks, each sent as the only block. Eight 8s leave an
// empty message, which is a success with length 0 and not an error.
TYPED_TEST(Padded, WellFormedEdgePaddings) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"0808080808080808", 0},  // a whole block of padding on an 8-byte input
      {"4142434445464701", 7},
      {"4142434445030303", 5},
  };
  for (const auto& [last, kept] : cases) {
    const Bytes block = from_hex(last);
    const Result r = this->call(false, TypeParam::raw(this->key_, this->iv_, block, 1));
    EXPECT_EQ(r.rc, 0) << last;
    EXPECT_EQ(r.length, kept) << last;
    EXPECT_EQ(to_hex(Bytes(r.out.begin(), r.out.begin() + static_cast<std::ptrdiff_t>(kept))),
              to_hex(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(kept))));
    EXPECT_EQ(r.status, 0);
  }
}

TYPED_TEST(Padded, WrongKeyFails) {
  const Result sealed = this->call(true, this->message(19));
  const Bytes ciphertext(sealed.out.begin(), sealed.out.begin() + sealed.length);
  Bytes otherKey = this->key_;
  // Flips bit 4 of a key byte. DES ignores the lowest bit of each key byte as parity, so flipping
  // that one would leave the triple DES key the same and decryption would succeed.
  otherKey[1] ^= 0x10;
  const Result r = this->call(false, ciphertext, &otherKey);
  // A wrong key is noticed only because the garbled last block has no valid padding. Some wrong
  // keys would pass by chance, but key, IV and message are fixed here, so the outcome does not
  // vary between runs.
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.length, kUntouchedLength);
}

TEST(PaddedTripleDes, EcbNeedsNoIv) {
  const Bytes key = Des3Cbc::key();
  const Bytes m = from_hex("00112233445566778899aabbcc");
  uint8_t sealed[24];
  uint32_t sealedLength = 0;
  // Both the session and the IV are null. 13 bytes pad to 16, and opening them must give 13 back.
  ASSERT_EQ(DES3_ECBEncryptPad(nullptr, key.data(), nullptr, m.data(), 13, sealed, &sealedLength),
            0);
  ASSERT_EQ(sealedLength, 16u);
  uint8_t opened[24];
  uint32_t openedLength = 0;
  ASSERT_EQ(DES3_ECBDecryptPad(nullptr, key.data(), nullptr, sealed, 16, opened, &openedLength), 0);
  EXPECT_EQ(to_hex(Bytes(opened, opened + openedLength)), to_hex(m));
}

}  // namespace
