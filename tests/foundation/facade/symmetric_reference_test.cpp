// The symmetric facade against independent implementations: OpenSSL's
// libcrypto for every code it has (DES, triple DES, RC2, RC4, SEED, ARIA,
// AES, Blowfish) and Crypto++ for IDEA, RC5 and HIGHT. For random keys, IVs
// and messages of every length up to 100 bytes, the facade's ciphertext is
// the reference's (PKCS#7 padding in ECB and CBC; in CFB and OFB, which the
// references run unpadded, over the PKCS#5-padded message), so each opens
// the other's.
#include <cryptopp/hight.h>
#include <cryptopp/idea.h>
#include <cryptopp/rc5.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "cipher_catalog.h"
#include "facade_calls.h"
#include "support/cryptopp_modes.h"
#include "support/openssl_cipher.h"
#include "support/seeded_random.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

using tk_test::to_hex;

constexpr int kRoundsPerCase = 25;

// A reference run over whole blocks without padding (the test pads).
using Reference =
    std::function<Bytes(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in)>;

struct Case {
  std::string name;
  int code;
  int mode;
  std::size_t keyLength;  // 0: random, 1 to 40 bytes
  std::size_t ivLength;
  std::size_t block;  // 0: a stream cipher, no padding
  Reference reference;
};

Reference openssl(std::string name, bool rc2 = false) {
  return [name, rc2](bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    const std::size_t bits = rc2 ? std::min<std::size_t>(8 * key.size(), 1024) : 0;
    return tk_test::OpenSslCipher::get().crypt(name.c_str(), key, iv, in, encrypt, false, bits);
  };
}

template <typename T>
Reference cryptopp(std::size_t mode, int rounds = 0) {
  return [mode, rounds](bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    return tk_test::cryptopp_crypt<T>(mode, encrypt, key, mode == 0 ? Bytes{} : iv, in, rounds);
  };
}

std::vector<Case> cases() {
  std::vector<Case> all = {
      {"DES-ECB", T_CIPHER_DES, T_MODE_ECB, 8, 0, 8, openssl("DES-ECB")},
      {"DES-CBC", T_CIPHER_DES, T_MODE_CBC, 8, 8, 8, openssl("DES-CBC")},
      {"DES-CFB", T_CIPHER_DES, T_MODE_CFB, 8, 8, 8, openssl("DES-CFB")},
      {"DES-OFB", T_CIPHER_DES, T_MODE_OFB, 8, 8, 8, openssl("DES-OFB")},
      {"3DES code 1", T_CIPHER_3DES, T_MODE_CBC, 24, 8, 8, openssl("DES-EDE3-CBC")},
      {"3DES code 18 ECB", T_CIPHER_3DES_EDE3, T_MODE_ECB, 24, 0, 8, openssl("DES-EDE3")},
      {"3DES code 18 CBC", T_CIPHER_3DES_EDE3, T_MODE_CBC, 24, 8, 8, openssl("DES-EDE3-CBC")},
      {"RC2", T_CIPHER_RC2, T_MODE_CBC, 0, 8, 8, openssl("RC2-CBC", true)},
      {"RC2-40", T_CIPHER_RC2_40, T_MODE_CBC, 5, 8, 8, openssl("RC2-CBC", true)},
      // The service layer's key generation keeps 8 bytes of an RC4 or
      // Blowfish key: the references get those 8.
      {"RC4", T_CIPHER_RC4, T_MODE_CBC, 8, 0, 0, openssl("RC4")},
      {"BF-ECB", T_CIPHER_BLOWFISH, T_MODE_ECB, 8, 0, 8, openssl("BF-ECB")},
      {"BF-CBC", T_CIPHER_BLOWFISH, T_MODE_CBC, 8, 8, 8, openssl("BF-CBC")},
      {"BF-CFB", T_CIPHER_BLOWFISH, T_MODE_CFB, 8, 8, 8, openssl("BF-CFB")},
      {"BF-OFB", T_CIPHER_BLOWFISH, T_MODE_OFB, 8, 8, 8, openssl("BF-OFB")},
      {"SEED-ECB", T_CIPHER_SEED, T_MODE_ECB, 16, 0, 16, openssl("SEED-ECB")},
      {"SEED-CBC", T_CIPHER_SEED, T_MODE_CBC, 16, 16, 16, openssl("SEED-CBC")},
      {"HIGHT-ECB", T_CIPHER_HIGHT, T_MODE_ECB, 16, 0, 8, cryptopp<CryptoPP::HIGHT>(0)},
      {"HIGHT-CBC", T_CIPHER_HIGHT, T_MODE_CBC, 16, 8, 8, cryptopp<CryptoPP::HIGHT>(1)},
  };
  for (int mode = T_MODE_ECB; mode <= T_MODE_OFB; ++mode) {
    const std::string m = std::to_string(mode);
    const std::size_t iv = mode == T_MODE_ECB ? 0 : 8;
    all.push_back({"IDEA mode " + m, T_CIPHER_IDEA, mode, 16, iv, 8,
                   cryptopp<CryptoPP::IDEA>(static_cast<std::size_t>(mode))});
    all.push_back({"RC5 mode " + m, T_CIPHER_RC5, mode, 16, iv, 8,
                   cryptopp<CryptoPP::RC5>(static_cast<std::size_t>(mode), 12)});
  }
  for (int bits : {128, 192, 256}) {
    for (const char* m : {"ECB", "CBC"}) {
      const int mode = m[0] == 'E' ? T_MODE_ECB : T_MODE_CBC;
      const std::size_t iv = mode == T_MODE_ECB ? 0 : 16;
      const std::string aes = "AES-" + std::to_string(bits) + "-" + m;
      const std::string aria = "ARIA-" + std::to_string(bits) + "-" + m;
      all.push_back(
          {aes, T_CIPHER_AES, mode, static_cast<std::size_t>(bits / 8), iv, 16, openssl(aes)});
      all.push_back(
          {aria, T_CIPHER_ARIA, mode, static_cast<std::size_t>(bits / 8), iv, 16, openssl(aria)});
    }
  }
  return all;
}

Bytes pkcs_padded(const Bytes& message, std::size_t block) {
  Bytes padded = message;
  if (block == 0) return padded;
  const std::size_t n = block - message.size() % block;
  padded.insert(padded.end(), n, static_cast<uint8_t>(n));
  return padded;
}

TEST(SymmetricReference, EachCodeAgreesWithAnIndependentImplementation) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(31080);
  for (const Case& c : cases()) {
    for (int i = 0; i < kRoundsPerCase; ++i) {
      const Cipher cipher{c.code, c.mode,
                          random.bytes(c.keyLength != 0 ? c.keyLength : random.between(1, 40)),
                          random.bytes(c.ivLength)};
      const Bytes message = random.bytes(random.between(0, 100));
      SCOPED_TRACE(c.name + " key " + to_hex(cipher.key) + " length " +
                   std::to_string(message.size()));
      const Bytes theirs = c.reference(true, cipher.key, cipher.iv, pkcs_padded(message, c.block));
      const Outcome ours = encrypt(ctx.get(), cipher, message);
      ASSERT_EQ(ours.rc, 0);
      EXPECT_EQ(to_hex(ours.bytes), to_hex(theirs));
      EXPECT_EQ(to_hex(c.reference(false, cipher.key, cipher.iv, ours.bytes)),
                to_hex(pkcs_padded(message, c.block)));
      const Outcome opened = decrypt(ctx.get(), cipher, theirs);
      ASSERT_EQ(opened.rc, 0);
      EXPECT_EQ(to_hex(opened.bytes), to_hex(message));
    }
  }
}

// OpenSSL's own padding, not the test's: its padded DES and AES ciphertexts
// open, and it opens ours (its final checks the padding).
TEST(SymmetricReference, OpenSslsPaddingBothWays) {
  auto ctx = tk_test::open_context();
  tk_test::SeededRandom random(31081);
  const struct {
    const char* name;
    int code;
    std::size_t key;
    std::size_t iv;
  } ciphers[] = {{"DES-CBC", T_CIPHER_DES, 8, 8},
                 {"AES-256-CBC", T_CIPHER_AES, 32, 16},
                 {"SEED-CBC", T_CIPHER_SEED, 16, 16},
                 {"DES-EDE3-CBC", T_CIPHER_3DES, 24, 8}};
  const auto& openssl = tk_test::OpenSslCipher::get();
  for (const auto& c : ciphers) {
    for (std::size_t n = 0; n <= 33; ++n) {
      SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(n));
      const Cipher cipher{c.code, T_MODE_CBC, random.bytes(c.key), random.bytes(c.iv)};
      const Bytes message = random.bytes(n);
      const Bytes theirs = openssl.crypt(c.name, cipher.key, cipher.iv, message, true, true);
      EXPECT_EQ(to_hex(decrypt(ctx.get(), cipher, theirs).bytes), to_hex(message));
      const Bytes ours = encrypt(ctx.get(), cipher, message).bytes;
      EXPECT_EQ(to_hex(openssl.crypt(c.name, cipher.key, cipher.iv, ours, false, true)),
                to_hex(message));
    }
  }
}

}  // namespace
}  // namespace facade_test
