// What the symmetric facade answers and stores when it cannot do its work.
#include <gtest/gtest.h>

#include "facade_calls.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

// One setup the facade must turn down, with the codes it answers. Encryption needs two fields
// because it can return one code and leave another in lastError: an unknown cipher code returns
// 30008 but stores 30032.
struct Refusal {
  const char* what;
  Cipher cipher;
  int encryptReturned;
  int encryptStored;
  int decryptReturned;
};

// Named after their lengths in bytes. They must stay above kRefusals, which copies them: objects
// in one file are initialised in the order they are written.
const Bytes k8(8, 0x11), k16(16, 0x22), k24(24, 0x33), iv8(8, 0x44), iv16(16, 0x55);

// The stored 123 in the last row is the value the test plants in lastError beforehand, so there it
// means that encryption left the field alone.
const Refusal kRefusals[] = {
    {"unknown code", {9, T_MODE_CBC, k16, iv16}, 30008, 30032, 30033},
    {"key-pair code", {7, T_MODE_CBC, k16, iv16}, 30008, 30032, 30033},
    {"SEED in CFB", {T_CIPHER_SEED, T_MODE_CFB, k16, iv16}, 30004, 30032, 30033},
    {"HIGHT in OFB", {T_CIPHER_HIGHT, T_MODE_OFB, k16, iv8}, 30004, 30032, 30033},
    {"ARIA in mode 5", {T_CIPHER_ARIA, 5, k16, iv16}, 30004, 30032, 30033},
    {"SEED with a short key", {T_CIPHER_SEED, T_MODE_CBC, k8, iv16}, 30027, 30032, 30033},
    {"SEED with a short IV", {T_CIPHER_SEED, T_MODE_CBC, k16, iv8}, 30027, 30032, 30033},
    {"ARIA with a 20-byte key",
     {T_CIPHER_ARIA, T_MODE_CBC, Bytes(20, 1), iv16},
     30027,
     30032,
     30033},
    {"HIGHT without an IV", {T_CIPHER_HIGHT, T_MODE_CBC, k16, {}}, 30027, 30032, 30033},
    {"triple DES in ECB", {T_CIPHER_3DES, T_MODE_ECB, k24, iv8}, 30023, 30023, 30024},
    {"triple DES with a two-key key",
     {T_CIPHER_3DES_EDE3, T_MODE_CBC, k16, iv8},
     30023,
     30023,
     30024},
    {"triple DES in CFB", {T_CIPHER_3DES_EDE3, T_MODE_CFB, k24, iv8}, 30023, 30023, 30024},
    {"RC2 without a key", {T_CIPHER_RC2, T_MODE_CBC, {}, iv8}, 30025, 30025, 30026},
    {"RC2 with a short IV",
     {T_CIPHER_RC2_40, T_MODE_CBC, Bytes(5, 1), Bytes(4, 1)},
     30025,
     30025,
     30026},
    {"AES with a 20-byte key", {T_CIPHER_AES, T_MODE_CBC, Bytes(20, 1), iv16}, 30025, 30025, 30033},
    {"AES in OFB", {T_CIPHER_AES, T_MODE_OFB, k16, iv16}, 30025, 30025, 30033},
    {"DES with a 5-byte key", {T_CIPHER_DES, T_MODE_CBC, Bytes(5, 1), iv8}, 30002, 30032, 30033},
    {"IDEA with an 8-byte key", {T_CIPHER_IDEA, T_MODE_CBC, k8, iv8}, 30002, 30032, 30033},
    {"RC4 without a key", {T_CIPHER_RC4, T_MODE_CBC, {}, {}}, 30002, 30032, 30033},
    {"DES in mode 4", {T_CIPHER_DES, 4, k8, iv8}, 30004, 30032, 30033},
    {"DES in CBC without an IV", {T_CIPHER_DES, T_MODE_CBC, k8, {}}, 30005, 30032, 30033},
    {"NEAT without the GPKI library", {T_CIPHER_NEAT, T_MODE_CBC, k16, iv16}, 60004, 123, 60004},
};

// Runs both directions on one shared context, so a row also shows that the refusals before it left
// the context usable.
TEST(SymmetricErrors, EachRefusalHasItsCodes) {
  auto ctx = tk_test::open_context();
  const Bytes message(24, 0x66);
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    // A marker unlike the codes the facade stores here, so that a refusal which forgets to set
    // lastError shows up as 123.
    ctx->lastError = 123;
    const Outcome sealed = encrypt(ctx.get(), r.cipher, message);
    EXPECT_EQ(sealed.rc, r.encryptReturned);
    EXPECT_EQ(ctx->lastError, r.encryptStored);
    EXPECT_TRUE(sealed.emptyOut);

    // 32 bytes are whole blocks for 8-byte and 16-byte ciphers alike (4 or 2 blocks), so the
    // length gives no reason of its own to refuse.
    const Outcome opened = decrypt(ctx.get(), r.cipher, Bytes(32, 0x77));
    EXPECT_EQ(opened.rc, r.decryptReturned);
    // Decryption clears the last error first; 60004 leaves it so.
    EXPECT_EQ(ctx->lastError, r.decryptReturned == 60004 ? 0 : r.decryptReturned);
    EXPECT_TRUE(opened.emptyOut);
  }
}

TEST(SymmetricErrors, AesUnderAnotherKeyFailsItsPaddingCheck) {
  auto ctx = tk_test::open_context();
  const Cipher right{T_CIPHER_AES, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)};
  Cipher wrong = right;
  // Flips one bit of the last key byte (1 becomes 0). The keys, IV and message are fixed on
  // purpose: garbage from a wrong key can end in valid padding by chance, roughly once in 256, so
  // random keys would make this test fail now and then.
  wrong.key[15] ^= 1;
  const Outcome sealed = encrypt(ctx.get(), right, tk_test::bytes_of("a secret message"));
  EXPECT_EQ(decrypt(ctx.get(), wrong, sealed.bytes).rc, 30033);
}

TEST(SymmetricErrors, ArgumentsAndSession) {
  auto ctx = tk_test::open_context();
  const Cipher des{T_CIPHER_DES, T_MODE_CBC, Bytes(8, 1), Bytes(8, 2)};
  const T_CIPHER_PARAM param = des.param();
  const Bytes message(5, 3);
  const CSSM_DATA in = data_of(message);
  CSSM_DATA out{};
  // The four entry points share one signature and must make the same argument checks, so one loop
  // covers them.
  for (auto f :
       {T_SymmetricEncrypt, T_SymmetricDecrypt, T_BlockEncryptNoPad, T_BlockDecryptNoPad}) {
    // Without a context there is nowhere to store a code, hence the plain -1.
    EXPECT_EQ(f(nullptr, &param, &in, &out), -1);
    EXPECT_EQ(f(ctx.get(), nullptr, &in, &out), 30000);
    EXPECT_EQ(ctx->lastError, 30000);
    EXPECT_EQ(f(ctx.get(), &param, nullptr, &out), 30000);
    EXPECT_EQ(f(ctx.get(), &param, &in, nullptr), 30000);
    // A length of 5 with no bytes behind it must be refused before anything reads the data.
    const CSSM_DATA noData{5, nullptr};
    EXPECT_EQ(f(ctx.get(), &param, &noData, &out), 30000);
    // A context from new_context, not open_context, is refused with 30000 even though the
    // arguments are good, and it still records the code.
    auto bare = tk_test::new_context();
    EXPECT_EQ(f(bare.get(), &param, &in, &out), 30000);
    EXPECT_EQ(bare->lastError, 30000);
    // One out serves the whole loop, so a block left there by any refused call, of this function
    // or an earlier one, would show here.
    EXPECT_EQ(out.Data, nullptr);
  }
}

TEST(SymmetricErrors, DecryptionClearsTheLastErrorFirst) {
  auto ctx = tk_test::open_context();
  const Cipher seed{T_CIPHER_SEED, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)};
  const Bytes sealed = encrypt(ctx.get(), seed, Bytes(3, 4)).bytes;
  // Planted after the encryption, so that the 0 below can come only from the decryption.
  ctx->lastError = 123;
  EXPECT_EQ(decrypt(ctx.get(), seed, sealed).rc, 0);
  EXPECT_EQ(ctx->lastError, 0);
}

// Callers use a decrypted text as a C string.
TEST(SymmetricErrors, PlaintextIsFollowedByAZeroByte) {
  auto ctx = tk_test::open_context();
  const Cipher aes{T_CIPHER_AES, T_MODE_CBC, Bytes(16, 1), Bytes(16, 2)};
  const Bytes sealed = encrypt(ctx.get(), aes, tk_test::bytes_of("text")).bytes;
  const T_CIPHER_PARAM param = aes.param();
  const CSSM_DATA in = data_of(sealed);
  CSSM_DATA out{};
  // Calls the facade directly because the check needs the raw buffer: EXPECT_STREQ reads on to a
  // zero byte, which lies just past the 4 bytes of "text".
  ASSERT_EQ(T_SymmetricDecrypt(ctx.get(), &param, &in, &out), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.Data), "text");
  take(out);
}

}  // namespace
}  // namespace facade_test
