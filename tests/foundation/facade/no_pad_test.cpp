// T_BlockEncryptNoPad and T_BlockDecryptNoPad: what each code gives, its
// agreement with the padded functions, and the inputs they refuse.
#include <gtest/gtest.h>

#include "facade_calls.h"
#include "support/seeded_random.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

using tk_test::to_hex;

Outcome seal(T_CONTEXT* ctx, const Cipher& c, const Bytes& in) {
  return call(T_BlockEncryptNoPad, ctx, c, in);
}
Outcome open(T_CONTEXT* ctx, const Cipher& c, const Bytes& in) {
  return call(T_BlockDecryptNoPad, ctx, c, in);
}

// The input as the private-key code hands it over: already padded.
Bytes padded(tk_test::SeededRandom& random, std::size_t n, std::size_t block) {
  Bytes bytes = random.bytes(n);
  const std::size_t pad = block - n % block;
  bytes.insert(bytes.end(), pad, static_cast<uint8_t>(pad));
  return bytes;
}

// DES and SEED in CBC, triple DES and ARIA: the unpadded ciphertext is the
// head of what the padded encryption gives, whatever the input's length.
TEST(NoPad, CiphertextIsTheHeadOfThePaddedOne) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(108);
  const Cipher ciphers[] = {
      {T_CIPHER_DES, T_MODE_CBC, random.bytes(8), random.bytes(8)},
      {T_CIPHER_3DES, T_MODE_CBC, random.bytes(24), random.bytes(8)},
      {T_CIPHER_SEED, T_MODE_CBC, random.bytes(16), random.bytes(16)},
      {T_CIPHER_ARIA, T_MODE_CBC, random.bytes(16), random.bytes(16)},
      {T_CIPHER_ARIA, T_MODE_ECB, random.bytes(16), {}},
  };
  for (const Cipher& c : ciphers) {
    for (std::size_t n : {16, 32, 48}) {
      SCOPED_TRACE("code " + std::to_string(c.code) + " mode " + std::to_string(c.mode) +
                   " length " + std::to_string(n));
      const Bytes plain = random.bytes(n);
      const Outcome sealed = seal(ctx.get(), c, plain);
      ASSERT_EQ(sealed.rc, 0);
      ASSERT_EQ(sealed.bytes.size(), n);
      EXPECT_EQ(to_hex(sealed.bytes), to_hex(prefix(encrypt(ctx.get(), c, plain).bytes, n)));
    }
  }
}

// DES (through the direct unit here, the service layer there) and SEED
// leave the plaintext's own padding; triple DES and ARIA remove it.
TEST(NoPad, DecryptionInvertsAndRemovesPaddingWhereTheCodeDoes) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(109);
  struct Case {
    Cipher cipher;
    std::size_t block;
    bool removesPadding;
  } cases[] = {
      {{T_CIPHER_DES, T_MODE_CBC, random.bytes(8), random.bytes(8)}, 8, false},
      {{T_CIPHER_SEED, T_MODE_CBC, random.bytes(16), random.bytes(16)}, 16, false},
      {{T_CIPHER_3DES, T_MODE_CBC, random.bytes(24), random.bytes(8)}, 8, true},
      {{T_CIPHER_ARIA, T_MODE_CBC, random.bytes(16), random.bytes(16)}, 16, true},
  };
  for (const Case& c : cases) {
    for (std::size_t n : {0, 5, 16, 20}) {
      SCOPED_TRACE("code " + std::to_string(c.cipher.code) + " length " + std::to_string(n));
      const Bytes plain = padded(random, n, c.block);
      const Outcome sealed = seal(ctx.get(), c.cipher, plain);
      ASSERT_EQ(sealed.rc, 0);
      const Outcome opened = open(ctx.get(), c.cipher, sealed.bytes);
      ASSERT_EQ(opened.rc, 0);
      EXPECT_EQ(to_hex(opened.bytes), to_hex(c.removesPadding ? prefix(plain, n) : plain));
    }
  }
}

TEST(NoPad, Refusals) {
  auto ctx = tk_test::open_context();
  const Cipher des{T_CIPHER_DES, T_MODE_CBC, Bytes(8, 1), Bytes(8, 2)};
  const Cipher seed{T_CIPHER_SEED, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)};
  const Cipher aria{T_CIPHER_ARIA, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)};
  const Cipher tdes{T_CIPHER_3DES, T_MODE_CBC, Bytes(24, 1), Bytes(8, 2)};
  struct Case {
    const char* what;
    Cipher cipher;
    Bytes in;
    int sealed;
    int opened;
  } cases[] = {
      {"12 bytes", des, Bytes(12), 30000, 30000},
      {"no bytes", des, {}, 30000, 30000},
      {"SEED of 24 bytes", seed, Bytes(24), 30000, 30000},
      {"ARIA of 8 bytes", aria, Bytes(8), 30000, 30000},
      {"AES", {T_CIPHER_AES, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)}, Bytes(16), 30032, 30033},
      {"HIGHT", {T_CIPHER_HIGHT, T_MODE_CBC, Bytes(16, 1), Bytes(8, 2)}, Bytes(16), 30032, 30033},
      {"DES with a short key",
       {T_CIPHER_DES, T_MODE_CBC, Bytes(7, 1), Bytes(8, 2)},
       Bytes(8),
       30032,
       30033},
      {"triple DES with bad padding", tdes, Bytes(16), 0, 30033},
      {"ARIA with bad padding", aria, Bytes(16), 0, 30032},
      {"NEAT without the library",
       {T_CIPHER_NEAT, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)},
       Bytes(16),
       30032,
       30032},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome sealed = seal(ctx.get(), c.cipher, c.in);
    EXPECT_EQ(sealed.rc, c.sealed);
    EXPECT_EQ(ctx->lastError, c.sealed);
    // Bad padding: the plaintext of the decryption is the zero input, whose
    // ciphertext is what is decrypted.
    const Bytes ciphertext = c.sealed == 0 ? sealed.bytes : c.in;
    const Outcome opened = open(ctx.get(), c.cipher, ciphertext);
    EXPECT_EQ(opened.rc, c.opened);
    EXPECT_EQ(ctx->lastError, c.opened);
    EXPECT_TRUE(opened.emptyOut);
  }
}

}  // namespace
}  // namespace facade_test
