// The RSA checks: the private operation as signing and decryption reach
// it, on a key made once.
#include <array>
#include <memory>

#include "leak_check.h"
#include "plat/secure.h"
#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/rsa_key.h"

namespace tk_leak {

namespace {

constexpr int32_t kBits = 2048;
constexpr std::size_t kModulusOctets = kBits / 8;
// A SHA-256 DigestInfo.
constexpr std::size_t kSignedOctets = 51;

struct Key {
  RSA_KEY key;
  Bytes input;
  Key() {
    RSA_InitKey(&key);
    RSA_GenerateKey(&key, kBits, 65537);
  }
  ~Key() { plat::secure_wipe(&key, sizeof key); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Bytes modulus() const {
    Bytes n(kModulusOctets);
    MP_ToOctets(n.data(), &key.n);
    return n;
  }
};

}  // namespace

// Signing: a fixed DigestInfo (a single set bit) against random ones.
// Decryption: a fixed well-formed ciphertext against random values below
// n, whose padding almost never holds, so that the time may tell neither
// the input nor whether its padding was good.
void add_rsa_checks(std::vector<Check>& out) {
  auto key = std::make_shared<Key>();
  auto prepare = [key](const Bytes& in) {
    key->input = in;
    use_nonce(nullptr);
  };
  out.push_back({"RSA-2048 sign (PKCS#1 v1.5), RSA_PrivateEncryptBlock1", true, 10000,
                 [] { return one_of_width(kSignedOctets); },
                 [](std::mt19937_64& rng) { return random_octets(kSignedOctets, rng); }, prepare,
                 [key] {
                   std::array<uint8_t, kModulusOctets> sig;
                   RSA_PrivateEncryptBlock1(sig.data(), key->input.data(),
                                            static_cast<int32_t>(key->input.size()), &key->key);
                 }});
  auto wellFormed = std::make_shared<Bytes>(kModulusOctets);
  const Bytes message(32, 0x5A);
  RSA_PublicEncryptBlock2(wellFormed->data(), message.data(), static_cast<int32_t>(message.size()),
                          &key->key);
  const Bytes n = key->modulus();
  out.push_back({"RSA-2048 decrypt (PKCS#1 v1.5), RSA_PrivateDecryptBlock2", true, 10000,
                 [wellFormed] { return *wellFormed; },
                 [n](std::mt19937_64& rng) { return below(n, rng); }, prepare,
                 [key] {
                   std::array<uint8_t, kModulusOctets> plain;
                   RSA_PrivateDecryptBlock2(plain.data(), key->input.data(),
                                            static_cast<int32_t>(key->input.size()), &key->key);
                 }});
}

}  // namespace tk_leak
