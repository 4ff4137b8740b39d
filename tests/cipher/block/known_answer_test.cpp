// Published known answers: RFC 4269 and RFC 4196 (SEED), the pyca SEED
// CFB/OFB sets, RFC 5794 and the ARIA test-vector document, FIPS 197 and
// AESAVS (AES), the HIGHT reference vectors, and Wycheproof AES/ARIA-CBC.
#include <gtest/gtest.h>

#include <string>

#include "block_runner.h"
#include "cipher/block/aes.h"
#include "cipher/block/aria.h"
#include "cipher/block/hight.h"
#include "cipher/block/seed.h"
#include "plat/bytes.h"
#include "support/cpu_paths.h"
#include "support/json.h"
#include "support/vector_file.h"

namespace {

using block_test::Bytes;
using block_test::Dir;
using tk_test::to_hex;

// Every case of a vector file both ways, and once more in place.
void check_file(const std::string& file, block_test::Runner run) {
  const auto cases = tk_test::load_vectors(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where());
    const auto mode = block_test::mode_named(c.text("Mode"));
    const Bytes key = c.bytes("Key");
    const Bytes iv = c.has("IV") ? c.bytes("IV") : Bytes(16);
    const Bytes pt = c.bytes("Plaintext");
    const Bytes ct = c.bytes("Ciphertext");
    EXPECT_EQ(to_hex(run(mode, Dir::kEncrypt, key, iv, pt)), to_hex(ct));
    EXPECT_EQ(to_hex(run(mode, Dir::kDecrypt, key, iv, ct)), to_hex(pt));
  }
}

TEST(KnownAnswer, SeedEcbCbc) { check_file("ciphers/seed.txt", block_test::seed); }
TEST(KnownAnswer, SeedCfbOfb) { check_file("ciphers/seed-feedback.txt", block_test::seed); }
TEST(KnownAnswer, AriaEcbCbc) { check_file("ciphers/aria.txt", block_test::aria); }
// AES runs on the processor's AES instructions where it has them: every
// AES case goes through both paths.
TEST(KnownAnswer, AesEcbCbc) {
  tk_test::on_every_cpu_path([] { check_file("ciphers/aes.txt", block_test::aes); });
}

TEST(KnownAnswer, SeedBlockFunctionsTakeLittleEndianWords) {
  for (const auto& c : tk_test::load_vectors("ciphers/seed.txt")) {
    if (c.text("Mode") != "ecb") continue;
    SCOPED_TRACE(c.where());
    SEED_KEY_SCHEDULE ks;
    SEED_SetKey(&ks, c.bytes("Key").data());
    const Bytes pt = c.bytes("Plaintext");
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) words[i] = plat::load_le32(pt.data() + 4 * i);
    SEED_EncryptBlock(words, &ks);
    Bytes out(16);
    for (int i = 0; i < 4; ++i) plat::store_le32(out.data() + 4 * i, words[i]);
    EXPECT_EQ(to_hex(out), c.text("Ciphertext"));
    SEED_DecryptBlock(words, &ks);
    for (int i = 0; i < 4; ++i) plat::store_le32(out.data() + 4 * i, words[i]);
    EXPECT_EQ(out, pt);
  }
}

TEST(KnownAnswer, AriaCryptWithEncryptAndDecryptKeys) {
  for (const auto& c : tk_test::load_vectors("ciphers/aria.txt")) {
    if (c.text("Mode") != "ecb") continue;
    SCOPED_TRACE(c.where());
    const Bytes key = c.bytes("Key");
    const int rounds = block_test::aria_rounds(key.size());
    uint8_t ek[ARIA_ROUND_KEYS_SIZE], dk[ARIA_ROUND_KEYS_SIZE];
    ARIA_SetEncryptKey(key.data(), ek, rounds);
    ARIA_SetDecryptKey(key.data(), dk, rounds);
    const Bytes pt = c.bytes("Plaintext");
    const Bytes ct = c.bytes("Ciphertext");
    Bytes block(16);
    ARIA_Crypt(pt.data(), ek, block.data(), rounds);
    EXPECT_EQ(to_hex(block), to_hex(Bytes(ct.begin(), ct.begin() + 16)));
    ARIA_Crypt(block.data(), dk, block.data(), rounds);  // in place
    EXPECT_EQ(block, Bytes(pt.begin(), pt.begin() + 16));
  }
}

TEST(KnownAnswer, AesBlockFunctionsAndRounds) {
  tk_test::on_every_cpu_path([] {
    for (const auto& c : tk_test::load_vectors("ciphers/aes.txt")) {
      if (c.text("Mode") != "ecb") continue;
      SCOPED_TRACE(c.where());
      const Bytes key = c.bytes("Key");
      const auto bits = static_cast<int32_t>(key.size() * 8);
      uint32_t ek[AES_MAX_ROUND_KEY_WORDS], dk[AES_MAX_ROUND_KEY_WORDS];
      EXPECT_EQ(AES_SetEncryptKey(ek, key.data(), bits), bits / 32 + 6);
      EXPECT_EQ(AES_SetDecryptKey(dk, key.data(), bits), bits / 32 + 6);
      const Bytes pt = c.bytes("Plaintext");
      Bytes block(pt.begin(), pt.begin() + 16);
      AES_EncryptBlock(ek, bits, block.data(), block.data());
      EXPECT_EQ(to_hex(block), c.text("Ciphertext").substr(0, 32));
      AES_DecryptBlock(dk, bits, block.data(), block.data());
      EXPECT_EQ(block, Bytes(pt.begin(), pt.begin() + 16));
    }
  });
}

// The file stores HIGHT values in the reference code's byte order (the
// standard prints them reversed); ours is the same.
TEST(KnownAnswer, HightBlocks) {
  const auto cases = tk_test::load_vectors("ciphers/hight.txt");
  ASSERT_EQ(cases.size(), 13u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where());
    uint8_t ks[HIGHT_KEY_SCHEDULE_SIZE];
    HIGHT_SetKey(c.bytes("Key").data(), ks);
    const Bytes pt = c.bytes("Plaintext");
    Bytes out(8);
    HIGHT_EncryptBlock(pt.data(), out.data(), ks);
    EXPECT_EQ(to_hex(out), c.text("Ciphertext"));
    HIGHT_DecryptBlock(out.data(), out.data(), ks);
    EXPECT_EQ(out, pt);
  }
}

// Wycheproof CBC with PKCS#5 padding: the padding is the caller's, so it is
// added and checked here; the cipher must produce exactly the ciphertext of
// the valid cases, and plaintext whose padding is wrong for the others.
Bytes pkcs7_pad(Bytes m) {
  const auto pad = static_cast<uint8_t>(16 - m.size() % 16);
  m.insert(m.end(), pad, pad);
  return m;
}

bool pkcs7_valid(const Bytes& p) {
  if (p.empty() || p.size() % 16 != 0) return false;
  const uint8_t pad = p.back();
  if (pad < 1 || pad > 16) return false;
  for (std::size_t i = p.size() - pad; i < p.size(); ++i) {
    if (p[i] != pad) return false;
  }
  return true;
}

void check_wycheproof(const std::string& file, block_test::Runner run) {
  const auto cases = tk_test::load_wycheproof(file);
  ASSERT_EQ(cases.size(), 216u);
  for (const auto& c : cases) {
    SCOPED_TRACE(file + " tcId " + c.text("tcId"));
    const Bytes key = c.bytes("key");
    const Bytes iv = c.bytes("iv");
    const Bytes ct = c.bytes("ct");
    if (c.text("result") == "valid") {
      const Bytes padded = pkcs7_pad(c.bytes("msg"));
      EXPECT_EQ(to_hex(run(block_test::Mode::kCbc, Dir::kEncrypt, key, iv, padded)), to_hex(ct));
      EXPECT_EQ(to_hex(run(block_test::Mode::kCbc, Dir::kDecrypt, key, iv, ct)), to_hex(padded));
    } else if (!ct.empty()) {
      EXPECT_FALSE(pkcs7_valid(run(block_test::Mode::kCbc, Dir::kDecrypt, key, iv, ct)));
    }
  }
}

TEST(KnownAnswer, WycheproofAesCbc) {
  tk_test::on_every_cpu_path(
      [] { check_wycheproof("wycheproof/aes_cbc_pkcs5_test.json", block_test::aes); });
}
TEST(KnownAnswer, WycheproofAriaCbc) {
  check_wycheproof("wycheproof/aria_cbc_pkcs5_test.json", block_test::aria);
}

}  // namespace
