// RSA-2048 signatures with PKCS#1 v1.5 and SHA-256, whole: the message's
// digest, its DigestInfo, the padded block and the private operation; and
// the check of a signature (public operation, unpadding, comparison with
// the message's DigestInfo). OpenSSL's through EVP with SHA-256 set as the
// signature's digest, on a context made once. Both private operations check
// their result with the public exponent; OpenSSL's also blinds its input.
#include <openssl/rsa.h>

#include <array>
#include <iterator>

#include "anchors.h"
#include "cipher/digest/sha256.h"
#include "compare.h"
#include "fixtures.h"
#include "openssl_signer.h"
#include "plat/secure.h"
#include "pubkey/rsa/pkcs1.h"

namespace tk_bench {
namespace {

constexpr std::size_t kSignatureBytes = 256;

// The fixture's key as our record.
struct OurKey {
  RSA_KEY key;
  OurKey() {
    const RsaKey& k = rsa2048();
    RSA_InitKey(&key);
    MP_Copy(&key.n, k.n);
    MP_Copy(&key.e, k.e);
    MP_Copy(&key.d, k.d);
    MP_Copy(&key.p, k.p);
    MP_Copy(&key.q, k.q);
    MP_Copy(&key.dP, k.dp);
    MP_Copy(&key.dQ, k.dq);
    MP_Copy(&key.qInv, k.qinv);
  }
  ~OurKey() { plat::secure_wipe(&key, sizeof key); }
  OurKey(const OurKey&) = delete;
  OurKey& operator=(const OurKey&) = delete;
};

// The DER DigestInfo of a SHA-256 digest: a fixed prefix and the digest.
constexpr std::array<uint8_t, 19> kSha256Prefix = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                   0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                   0x01, 0x05, 0x00, 0x04, 0x20};
using DigestInfo = std::array<uint8_t, kSha256Prefix.size() + SHA256_DIGEST_SIZE>;

DigestInfo digest_info(const Bytes& message) {
  DigestInfo info{};
  std::copy(kSha256Prefix.begin(), kSha256Prefix.end(), info.begin());
  SHA256_Digest(info.data() + kSha256Prefix.size(), nullptr, message.data(),
                static_cast<uint32_t>(message.size()));
  return info;
}

// Ours, whole.
bool our_sign(const RSA_KEY& key, const Bytes& message, Bytes& sig) {
  const DigestInfo info = digest_info(message);
  return RSA_PrivateEncryptBlock1(sig.data(), info.data(), static_cast<int32_t>(info.size()),
                                  &key) == static_cast<int32_t>(kSignatureBytes);
}

bool our_verify(const RSA_KEY& key, const Bytes& message, const Bytes& sig) {
  std::array<uint8_t, kSignatureBytes> opened;
  const int32_t n =
      RSA_PublicDecryptBlock1(opened.data(), sig.data(), static_cast<int32_t>(sig.size()), &key);
  const DigestInfo info = digest_info(message);
  return n == static_cast<int32_t>(info.size()) &&
         plat::ct_equal({opened.data(), info.size()}, info);
}

Bytes message() { return random_bytes(kMessageBytes, 6); }

EVP_PKEY* openssl_key() { return rsa2048().pkey.get(); }

void sign() {
  auto ours = [](benchmark::State& state) {
    const OurKey k;
    const Bytes m = message();
    Bytes sig(kSignatureBytes), expected;
    OpensslSigner theirs(openssl_key(), OpensslSigner::Use::kSign, "SHA256", RSA_PKCS1_PADDING);
    if (!our_sign(k.key, m, sig) || !theirs.ok() || !theirs.sign(m, expected) || sig != expected) {
      state.SkipWithError("signature differs from OpenSSL's");
      return;
    }
    for (auto _ : state) {
      our_sign(k.key, m, sig);
      keep(sig.data());
    }
  };
  compare({"RSA-2048 sign (PKCS#1 v1.5, SHA-256)", "OpenSSL", 0.33, 0}, ours,
          openssl_timing(OpensslSigner::Use::kSign, openssl_key, "SHA256", message(),
                         RSA_PKCS1_PADDING));
}

void verify() {
  auto ours = [](benchmark::State& state) {
    const OurKey k;
    const Bytes m = message();
    OpensslSigner theirs(openssl_key(), OpensslSigner::Use::kSign, "SHA256", RSA_PKCS1_PADDING);
    Bytes sig;
    if (!theirs.ok() || !theirs.sign(m, sig)) {
      state.SkipWithError("OpenSSL's signing failed");
      return;
    }
    if (!accepts_only(sig, sig.size() / 2,
                      [&](const Bytes& s) { return our_verify(k.key, m, s); })) {
      state.SkipWithError("verification disagrees with OpenSSL's signature");
      return;
    }
    for (auto _ : state) keep(our_verify(k.key, m, sig));
  };
  compare({"RSA-2048 verify (PKCS#1 v1.5, SHA-256)", "OpenSSL", 1.0, 0}, ours,
          openssl_timing(OpensslSigner::Use::kVerify, openssl_key, "SHA256", message(),
                         RSA_PKCS1_PADDING));
}

const bool registered = [] {
  sign();
  verify();
  return true;
}();

}  // namespace
}  // namespace tk_bench
