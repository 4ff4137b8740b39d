// The symmetric facade's round trip and padding on every cipher code, mode
// and input length from 0 to 33, the caller's buffers left as they were,
// and malformed padding refused on every padded path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cipher_catalog.h"
#include "facade_calls.h"
#include "support/seeded_random.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

using tk_test::to_hex;

constexpr std::size_t kLongest = 33;

Cipher random_cipher(tk_test::SeededRandom& random, const CipherKind& kind, int mode) {
  return {kind.code, mode, random.bytes(kind.keyLength), random.bytes(kind.ivLength)};
}

TEST(SymmetricEdges, EveryLengthComesBackExactlyOnEveryCodeAndMode) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(3108);
  for (const CipherKind& kind : cipher_kinds()) {
    for (int mode : kind.modes) {
      const Cipher cipher = random_cipher(random, kind, mode);
      for (std::size_t n = 0; n <= kLongest; ++n) {
        SCOPED_TRACE(describe(kind, mode) + " length " + std::to_string(n));
        const Bytes plain = random.bytes(n);
        const Outcome sealed = encrypt(ctx.get(), cipher, plain);
        ASSERT_EQ(sealed.rc, 0);
        EXPECT_EQ(ctx->lastError, 0);
        EXPECT_EQ(sealed.bytes.size(), padded_length(kind.block, n));
        const Outcome opened = decrypt(ctx.get(), cipher, sealed.bytes);
        ASSERT_EQ(opened.rc, 0);
        EXPECT_EQ(to_hex(opened.bytes), to_hex(plain));
      }
    }
  }
}

TEST(SymmetricEdges, SizesOfTheExamples) {
  auto ctx = tk_test::open_context();
  const Cipher seed{T_CIPHER_SEED, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)};
  EXPECT_EQ(encrypt(ctx.get(), seed, Bytes(16, 3)).bytes.size(), 32u);
  EXPECT_EQ(encrypt(ctx.get(), seed, Bytes(15, 3)).bytes.size(), 16u);
  const Cipher hight{T_CIPHER_HIGHT, T_MODE_CBC, Bytes(16, 1), Bytes(8, 2)};
  EXPECT_EQ(encrypt(ctx.get(), hight, Bytes(8, 3)).bytes.size(), 16u);
}

// The facade adds nothing of its own to short inputs on the service path,
// and takes nothing but the standard padding away: an 8-byte plaintext
// ending in 02..07 and a 7-byte one come back as they went in.
TEST(SymmetricEdges, ShortServicePlaintextsKeepTheirLastBytes) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(7);
  for (const CipherKind& kind : cipher_kinds()) {
    if (kind.code != T_CIPHER_DES && kind.code != T_CIPHER_RC5 && kind.code != T_CIPHER_IDEA &&
        kind.code != T_CIPHER_BLOWFISH) {
      continue;
    }
    const Cipher cipher = random_cipher(random, kind, T_MODE_CBC);
    for (uint8_t last = 1; last <= 8; ++last) {
      for (std::size_t n : {7, 8}) {
        SCOPED_TRACE(describe(kind, T_MODE_CBC) + " length " + std::to_string(n) + " ending " +
                     std::to_string(last));
        Bytes plain = random.bytes(n);
        plain.back() = last;
        const Outcome sealed = encrypt(ctx.get(), cipher, plain);
        EXPECT_EQ(sealed.bytes.size(), n == 8 ? 16u : 8u);
        EXPECT_EQ(to_hex(decrypt(ctx.get(), cipher, sealed.bytes).bytes), to_hex(plain));
      }
    }
  }
}

// Three DES bytes are padded with five bytes of 05 and nothing else: the
// unpadded CBC decryption of the direct DES unit shows the padded block.
TEST(SymmetricEdges, ThreeDesBytesCarryStandardPadding) {
  auto ctx = tk_test::open_context();
  const Cipher des{T_CIPHER_DES, T_MODE_CBC, tk_test::from_hex("133457799bbcdff1"),
                   tk_test::from_hex("0001020304050607")};
  const Outcome sealed = encrypt(ctx.get(), des, tk_test::from_hex("616263"));
  ASSERT_EQ(sealed.bytes.size(), 8u);
  const Outcome raw = call(T_BlockDecryptNoPad, ctx.get(), des, sealed.bytes);
  ASSERT_EQ(raw.rc, 0);
  EXPECT_EQ(to_hex(raw.bytes), "6162630505050505");
}

TEST(SymmetricEdges, CallersBuffersAreOnlyRead) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(11);
  for (const CipherKind& kind : cipher_kinds()) {
    for (int mode : kind.modes) {
      SCOPED_TRACE(describe(kind, mode));
      const Cipher original = random_cipher(random, kind, mode);
      Cipher cipher = original;
      const T_CIPHER_PARAM param = cipher.param();
      const T_CIPHER_PARAM paramBefore = param;
      const Bytes plain = random.bytes(40);
      Bytes input = plain;
      CSSM_DATA in = data_of(input), out{};

      ASSERT_EQ(T_SymmetricEncrypt(ctx.get(), &param, &in, &out), 0);
      Bytes sealed = take(out);
      // A parameter record used again encrypts under the same IV.
      ASSERT_EQ(T_SymmetricEncrypt(ctx.get(), &param, &in, &out), 0);
      EXPECT_EQ(to_hex(take(out)), to_hex(sealed));
      EXPECT_EQ(input, plain);

      const Bytes sealedCopy = sealed;
      in = data_of(sealed);
      ASSERT_EQ(T_SymmetricDecrypt(ctx.get(), &param, &in, &out), 0);
      EXPECT_EQ(take(out), plain);
      EXPECT_EQ(sealed, sealedCopy) << "the ciphertext was decrypted in place";
      EXPECT_EQ(cipher.key, original.key);
      EXPECT_EQ(cipher.iv, original.iv);
      EXPECT_EQ(std::memcmp(&param, &paramBefore, sizeof param), 0);
    }
  }
}

// Plaintext blocks whose last block is no valid padding, encrypted as the
// head of a longer message, must not decrypt. Each ends differently: a pad
// value of 0, one block above the block size (which an 8-byte cipher must
// not take from a 16-byte message), 0xff, and a pad of 2 whose other byte
// is 1.
TEST(SymmetricEdges, MalformedPaddingIsRefusedOnEveryPaddedPath) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(13);
  for (const CipherKind& kind : cipher_kinds()) {
    if (kind.block == 0) continue;
    const int mode = kind.modes.back();
    const Cipher cipher = random_cipher(random, kind, mode);
    const int expected = kind.code == T_CIPHER_3DES || kind.code == T_CIPHER_3DES_EDE3 ? 30024
                         : kind.code == T_CIPHER_RC2 || kind.code == T_CIPHER_RC2_40   ? 30026
                                                                                       : 30033;
    const std::size_t b = kind.block;
    const Bytes endings[] = {
        {0x00}, {static_cast<uint8_t>(b + 1)}, {0xff}, {0x01, 0x02}, {static_cast<uint8_t>(2 * b)}};
    for (const Bytes& ending : endings) {
      SCOPED_TRACE(describe(kind, mode) + " ending " + to_hex(ending));
      Bytes head = random.bytes(2 * b);
      std::copy(ending.begin(), ending.end(),
                head.end() - static_cast<std::ptrdiff_t>(ending.size()));
      Bytes message = head;
      message.resize(head.size() + 5, 0x2a);
      const Bytes sealed = prefix(encrypt(ctx.get(), cipher, message).bytes, head.size());
      ctx->lastError = 0;
      const Outcome opened = decrypt(ctx.get(), cipher, sealed);
      EXPECT_EQ(opened.rc, expected);
      EXPECT_EQ(ctx->lastError, expected);
      EXPECT_TRUE(opened.emptyOut);
    }
  }
}

TEST(SymmetricEdges, CiphertextsThatAreNoWholeBlocksAreRefused) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(17);
  for (const CipherKind& kind : cipher_kinds()) {
    if (kind.block == 0) continue;
    const Cipher cipher = random_cipher(random, kind, kind.modes.back());
    const Bytes sealed = encrypt(ctx.get(), cipher, random.bytes(20)).bytes;
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, sealed.size() - 1}) {
      SCOPED_TRACE(describe(kind, cipher.mode) + " length " + std::to_string(n));
      EXPECT_NE(decrypt(ctx.get(), cipher, prefix(sealed, n)).rc, 0);
    }
  }
}

// RC4 has no padding: the empty ciphertext is the empty plaintext.
TEST(SymmetricEdges, Rc4OfNothingIsNothing) {
  auto ctx = tk_test::open_context();
  const Cipher rc4{T_CIPHER_RC4, T_MODE_CBC, Bytes(8, 9), {}};
  const Outcome opened = decrypt(ctx.get(), rc4, {});
  EXPECT_EQ(opened.rc, 0);
  EXPECT_TRUE(opened.bytes.empty());
}

}  // namespace
}  // namespace facade_test
