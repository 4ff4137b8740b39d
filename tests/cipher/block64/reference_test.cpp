// Randomised comparison with independent implementations: OpenSSL's
// libcrypto (DES, triple DES, RC2, RC4, Blowfish; legacy provider) and
// Crypto++ (RC5, IDEA, which this OpenSSL lacks). Random keys, IVs and
// whole-block messages from a fixed seed, every mode in both directions.
#include <cryptopp/idea.h>
#include <cryptopp/rc5.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "cipher/block64/rc4.h"
#include "ciphers.h"
#include "support/cryptopp_modes.h"
#include "support/openssl_cipher.h"
#include "support/seeded_random.h"

namespace {

using block64_test::Bytes;
using block64_test::Mode;
using tk_test::to_hex;

// Runs the ciphers on random input and compares them with OpenSSL or Crypto++. Most tests go
// through compare(), which draws a key, an IV and a message, builds one schedule and walks kModes.
// The reference is a callable that gets the mode's index, so each library maps that index to its
// own mode. The tests for CFB8, the padded functions and RC4 do not fit that shape and compare
// directly.
constexpr int kRounds = 40;  // random cases per cipher

// The order is part of the contract with the references: the index selects the cipher name in
// openssl_modes() and is passed on to cryptopp_crypt(). Reordering this means reordering the name
// lists too.
const std::array<Mode, 4> kModes = {Mode{Mode::kEcb, 0}, Mode{Mode::kCbc, 0}, Mode{Mode::kCfb, 64},
                                    Mode{Mode::kOfb, 64}};

// The seed is fixed and each test makes its own object, so a test draws the same cases whether it
// runs alone or with the others.
class Random : public tk_test::SeededRandom {
 public:
  Random() : SeededRandom(20240517) {}
};

using OpenSsl = tk_test::OpenSslCipher;

// One random case through all four mode members of C, compared with
// `reference(mode index, encrypt, key, iv, in)`.
template <typename C, typename Reference>
void compare(Random& random, std::size_t keyBytes, int parameter, const Reference& reference) {
  const Bytes key = random.bytes(keyBytes);
  const Bytes iv = random.bytes(8);
  // Always a multiple of 8 and sometimes empty, because the two sides treat a partial last block
  // differently.
  const Bytes message = random.bytes(8 * random.between(0, 6));
  const auto ks = C::schedule(key, parameter);
  for (std::size_t m = 0; m < kModes.size(); ++m) {
    // Adds the key, mode and parameter to each failure below, enough to tell which random case it
    // was.
    SCOPED_TRACE("key " + to_hex(key) + " mode " + std::to_string(m) + " parameter " +
                 std::to_string(parameter));
    // run() takes the IV by reference and CFB and OFB write to it, so each direction starts from a
    // fresh copy while iv stays intact for the reference.
    Bytes chain = iv;
    const Bytes ours = block64_test::run<C>(kModes[m], true, ks, chain, message);
    EXPECT_EQ(to_hex(ours), to_hex(reference(m, true, key, iv, message)));
    chain = iv;
    // Three checks per mode: equal ciphertext, our decryption undoing our encryption, and the
    // reference opening our ciphertext.
    EXPECT_EQ(to_hex(block64_test::run<C>(kModes[m], false, ks, chain, ours)), to_hex(message));
    EXPECT_EQ(to_hex(reference(m, false, key, iv, ours)), to_hex(message));
  }
}

auto openssl_modes(std::array<const char*, 4> names, std::size_t rc2Bits = 0) {
  // Captures by value, since the returned lambda outlives both parameters.
  return [names, rc2Bits](std::size_t m, bool encrypt, const Bytes& key, const Bytes& iv,
                          const Bytes& in) {
    // Index 0 is ECB, which gets an empty IV. The false turns padding off, as the messages are
    // whole blocks already; rc2Bits stays 0 for the ciphers other than RC2.
    return OpenSsl::get().crypt(names[m], key, m == 0 ? Bytes{} : iv, in, encrypt, false, rc2Bits);
  };
}

TEST(Block64Reference, DesAgainstOpenSsl) {
  Random random;
  for (int i = 0; i < kRounds; ++i)
    compare<block64_test::Des>(random, 8, 0,
                               openssl_modes({"DES-ECB", "DES-CBC", "DES-CFB", "DES-OFB"}));
}

// CFB with width 8 handles one byte per step, so messages of any length go through with no tail
// left over, and lengths need not be multiples of 8 here.
TEST(Block64Reference, DesCfb8AgainstOpenSsl) {
  Random random;
  for (int i = 0; i < kRounds; ++i) {
    const Bytes key = random.bytes(8), iv = random.bytes(8),
                message = random.bytes(random.between(0, 40));
    const auto ks = block64_test::Des::schedule(key);
    Bytes chain = iv;
    const Bytes ours =
        block64_test::run<block64_test::Des>(Mode{Mode::kCfb, 8}, true, ks, chain, message);
    // run() may return more bytes than the message has, so only the message's length is compared.
    EXPECT_EQ(
        to_hex(Bytes(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(message.size()))),
        to_hex(OpenSsl::get().crypt("DES-CFB8", key, iv, message, true)));
  }
}

TEST(Block64Reference, TwoKeyTripleDesAgainstOpenSsl) {
  Random random;
  for (int i = 0; i < kRounds; ++i)
    compare<block64_test::Des3>(
        random, 16, 0, openssl_modes({"DES-EDE", "DES-EDE-CBC", "DES-EDE-CFB", "DES-EDE-OFB"}));
}

// The padded functions against OpenSSL's PKCS#5 padding, any length.
TEST(Block64Reference, PaddedTripleDesAndRc2AgainstOpenSsl) {
  Random random;
  for (int i = 0; i < kRounds; ++i) {
    const Bytes message = random.bytes(random.between(0, 40));
    const auto length = static_cast<uint32_t>(message.size());
    const Bytes iv = random.bytes(8);
    // Padding adds at most 8 bytes, so this holds the output of all three calls below.
    Bytes out(message.size() + 8);
    uint32_t outLength = 0;

    const Bytes key = random.bytes(24);
    for (bool cbc : {true, false}) {
      // The CBC function writes the last ciphertext block back, so it gets a copy; iv itself is
      // needed again for OpenSSL and for RC2.
      Bytes chain = iv;
      ASSERT_EQ(
          (cbc ? DES3_CBCEncryptPad : DES3_ECBEncryptPad)(
              nullptr, key.data(), chain.data(), message.data(), length, out.data(), &outLength),
          0);
      // Here the second true turns on PKCS#5 padding in OpenSSL, unlike in openssl_modes().
      const Bytes expected = OpenSsl::get().crypt(cbc ? "DES-EDE3-CBC" : "DES-EDE3", key,
                                                  cbc ? iv : Bytes{}, message, true, true);
      EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + outLength)), to_hex(expected));
    }

    // The range goes past 128 bytes on purpose, so that the cap on effective bits is reached: 129
    // bytes would be 1032 bits, and OpenSSL is told 1024.
    const Bytes rc2Key = random.bytes(random.between(1, 130));
    Bytes chain = iv;
    ASSERT_EQ(RC2_CBCEncryptPad(nullptr, rc2Key.data(), static_cast<uint32_t>(rc2Key.size()),
                                chain.data(), message.data(), length, out.data(), &outLength),
              0);
    const Bytes expected = OpenSsl::get().crypt("RC2-CBC", rc2Key, iv, message, true, true,
                                                std::min<std::size_t>(8 * rc2Key.size(), 1024));
    EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + outLength)), to_hex(expected));
  }
}

TEST(Block64Reference, Rc2AgainstOpenSsl) {
  Random random;
  for (int i = 0; i < kRounds; ++i) {
    // Drawn independently of the key length, so short keys meet large bit counts and the reverse.
    // The same number must go to both sides.
    const std::size_t bits = random.between(1, 1024);
    compare<block64_test::Rc2>(random, random.between(1, 128), static_cast<int>(bits),
                               openssl_modes({"RC2-ECB", "RC2-CBC", "RC2-CFB", "RC2-OFB"}, bits));
  }
}

TEST(Block64Reference, BlowfishAgainstOpenSsl) {
  // Key lengths go up to 72 bytes, the size of Blowfish's 18 subkeys of 32 bits into which the key
  // is XORed.
  Random random;
  for (int i = 0; i < kRounds; ++i)
    compare<block64_test::Blowfish>(random, random.between(1, 72), 0,
                                    openssl_modes({"BF-ECB", "BF-CBC", "BF-CFB", "BF-OFB"}));
}

TEST(Block64Reference, Rc4AgainstOpenSsl) {
  Random random;
  for (int i = 0; i < kRounds; ++i) {
    // Up to 256 key bytes, one for each entry of the RC4 permutation.
    const Bytes key = random.bytes(random.between(1, 256));
    const Bytes message = random.bytes(random.between(0, 300));
    RC4_KEY_STATE st;
    ASSERT_EQ(RC4_SetKey(&st, key.data(), static_cast<uint32_t>(key.size())), 0);
    Bytes ours(message.size());
    RC4_Crypt(message.data(), ours.data(), &st, static_cast<uint32_t>(message.size()));
    EXPECT_EQ(to_hex(ours), to_hex(OpenSsl::get().crypt("RC4", key, {}, message, true)));
  }
}

using tk_test::cryptopp_crypt;

TEST(Block64Reference, Rc5AgainstCryptopp) {
  Random random;
  for (int i = 0; i < kRounds; ++i) {
    // The round count is drawn here and not in compare(), because the schedule and the lambda both
    // need it. The key may be empty, which RC5 allows.
    const int rounds = static_cast<int>(random.between(1, 16));
    compare<block64_test::Rc5>(
        random, random.between(0, 32), rounds,
        [rounds](std::size_t m, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
          return cryptopp_crypt<CryptoPP::RC5>(m, encrypt, key, iv, in, rounds);
        });
  }
}

TEST(Block64Reference, IdeaAgainstCryptopp) {
  Random random;
  for (int i = 0; i < kRounds; ++i)
    compare<block64_test::Idea>(
        random, 16, 0,
        [](std::size_t m, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
          // IDEA has a fixed number of rounds, so the last argument, which carries the rounds for
          // RC5, is 0.
          return cryptopp_crypt<CryptoPP::IDEA>(m, encrypt, key, iv, in, 0);
        });
}

}  // namespace
