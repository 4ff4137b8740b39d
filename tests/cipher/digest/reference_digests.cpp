#include "reference_digests.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>

namespace reference {

namespace {

const EVP_MD* openssl_md(const std::string& name) {
  // MD4 lives in the legacy provider; loading one provider by hand stops
  // the default one from loading by itself, so both are loaded.
  static OSSL_PROVIDER* const providers[] = {OSSL_PROVIDER_load(nullptr, "default"),
                                             OSSL_PROVIDER_load(nullptr, "legacy")};
  (void)providers;
  const EVP_MD* md = EVP_get_digestbyname(name.c_str());
  if (md == nullptr) throw std::runtime_error("OpenSSL has no digest " + name);
  return md;
}

Bytes md2(std::span<const uint8_t> msg) {
  CryptoPP::Weak::MD2 hash;
  hash.Update(msg.data(), msg.size());
  Bytes out(hash.DigestSize());
  hash.Final(out.data());
  return out;
}

}  // namespace

Bytes digest(const std::string& name, std::span<const uint8_t> msg) {
  if (name == "md2") return md2(msg);
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(msg.data(), msg.size(), out.data(), &length, openssl_md(name), nullptr) != 1) {
    throw std::runtime_error("EVP_Digest failed for " + name);
  }
  out.resize(length);
  return out;
}

Bytes hmac_sha1(std::span<const uint8_t> key, std::span<const uint8_t> msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  static const uint8_t kEmpty = 0;  // HMAC() takes a null key as "no key given"
  if (HMAC(EVP_sha1(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()), msg.data(),
           msg.size(), out.data(), &length) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  out.resize(length);
  return out;
}

}  // namespace reference
