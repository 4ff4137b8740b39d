// Published known answers of the 8-byte block ciphers, every file through
// the same runner: encrypt Plaintext to Ciphertext with the mode member the
// case names, then decrypt it back.
#include <gtest/gtest.h>

#include "ciphers.h"
#include "support/vector_file.h"

namespace {

using block64_test::Bytes;
using block64_test::Mode;
using tk_test::to_hex;
using tk_test::VectorCase;

// The schedule parameter a case carries (RC2's effective bits, RC5's rounds).
int parameter(const VectorCase& c) {
  if (c.has("EffectiveBits")) return static_cast<int>(c.number("EffectiveBits"));
  if (c.has("Rounds")) return static_cast<int>(c.number("Rounds"));
  return 0;
}

template <typename C>
void check_case(const VectorCase& c) {
  SCOPED_TRACE(c.where());
  const Mode mode = Mode::parse(c.text("Mode"));
  const auto ks = C::schedule(c.bytes("Key"), parameter(c));
  const Bytes plaintext = c.bytes("Plaintext");
  const Bytes ciphertext = c.bytes("Ciphertext");
  const Bytes iv = c.has("IV") ? c.bytes("IV") : Bytes(8);
  const uint32_t done = mode.output_length(static_cast<uint32_t>(plaintext.size()));

  // ECB and CBC complete a partial last block with zeros: Ciphertext is then
  // longer than Plaintext. CFB and OFB leave a short tail unwritten.
  Bytes chain = iv;
  const Bytes encrypted = block64_test::run<C>(mode, true, ks, chain, plaintext);
  ASSERT_GE(ciphertext.size(), done);
  EXPECT_EQ(to_hex(Bytes(encrypted.begin(), encrypted.begin() + done)),
            to_hex(Bytes(ciphertext.begin(), ciphertext.begin() + done)));
  for (std::size_t i = done; i < plaintext.size(); ++i) EXPECT_EQ(encrypted[i], 0xa5) << i;

  Bytes toDecrypt(ciphertext.begin(),
                  ciphertext.begin() + std::max<std::size_t>(done, plaintext.size()));
  if (mode.kind == Mode::kCfb || mode.kind == Mode::kOfb) toDecrypt.resize(done);
  chain = iv;
  const Bytes decrypted = block64_test::run<C>(mode, false, ks, chain, toDecrypt);
  Bytes expected = plaintext;
  expected.resize(toDecrypt.size(), 0);
  EXPECT_EQ(to_hex(Bytes(decrypted.begin(), decrypted.begin() + toDecrypt.size())),
            to_hex(expected));
}

template <typename C>
void check_file(const std::string& file, std::size_t keyBytes = 0) {
  const auto cases = tk_test::load_vectors(file);
  ASSERT_FALSE(cases.empty()) << file;
  std::size_t checked = 0;
  for (const auto& c : cases) {
    if (keyBytes != 0 && c.bytes("Key").size() != keyBytes) continue;
    check_case<C>(c);
    ++checked;
  }
  EXPECT_GT(checked, 0u) << file;
}

TEST(Block64Vectors, DesFips81Modes) { check_file<block64_test::Des>("ciphers/des.txt"); }

TEST(Block64Vectors, DesKnownAnswers) { check_file<block64_test::Des>("ciphers/des-sp800-20.txt"); }

TEST(Block64Vectors, TwoKeyTripleDes) {
  check_file<block64_test::Des3>("ciphers/tdes-mmt.txt", 16);
}

// Three-key triple DES has no mode members, only the buffer functions the
// padded functions are built on.
TEST(Block64Vectors, ThreeKeyTripleDes) {
  std::size_t checked = 0;
  for (const auto& c : tk_test::load_vectors("ciphers/tdes-mmt.txt")) {
    const Bytes key = c.bytes("Key");
    if (key.size() != 24) continue;
    SCOPED_TRACE(c.where());
    DES_KEY_SCHEDULE ks[3];
    ASSERT_EQ(DES3_PrepareKeys(key.data(), nullptr, nullptr, &ks[0], &ks[1], &ks[2]), 0);
    const bool cbc = c.text("Mode") == "cbc";
    const Bytes plaintext = c.bytes("Plaintext");
    const Bytes ciphertext = c.bytes("Ciphertext");
    const auto length = static_cast<uint32_t>(plaintext.size());
    for (int encrypt : {1, 0}) {
      const Bytes& in = encrypt ? plaintext : ciphertext;
      Bytes out(in.size());
      Bytes iv = cbc ? c.bytes("IV") : Bytes(8);
      if (cbc) {
        DES3_CBCCrypt3(in.data(), out.data(), length, &ks[0], &ks[1], &ks[2], iv.data(), encrypt);
      } else {
        DES3_ECBCrypt3(in.data(), out.data(), length, &ks[0], &ks[1], &ks[2], nullptr, encrypt);
      }
      EXPECT_EQ(to_hex(out), to_hex(encrypt ? ciphertext : plaintext));
      // The IV buffer ends holding the last ciphertext block.
      if (cbc) {
        EXPECT_EQ(to_hex(iv), to_hex(Bytes(ciphertext.end() - 8, ciphertext.end())));
      }
    }
    ++checked;
  }
  EXPECT_EQ(checked, 12u);
}

TEST(Block64Vectors, Rc2) { check_file<block64_test::Rc2>("ciphers/rc2.txt"); }

TEST(Block64Vectors, Rc5) { check_file<block64_test::Rc5>("ciphers/rc5.txt"); }

TEST(Block64Vectors, Idea) { check_file<block64_test::Idea>("ciphers/idea.txt"); }

TEST(Block64Vectors, Blowfish) { check_file<block64_test::Blowfish>("ciphers/blowfish.txt"); }

}  // namespace
