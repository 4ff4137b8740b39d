// Set-up shared by the benchmark files: OpenSSL's providers, its cipher and
// digest objects fetched once, and buffers of fixed random content.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tk_bench {

using Bytes = std::vector<uint8_t>;

// The bulk buffer size of the cipher and digest benchmarks.
inline constexpr std::size_t kBulkBytes = 16 * 1024;

// The message length of the signature benchmarks (its digest is part of
// the work timed).
inline constexpr std::size_t kMessageBytes = 256;

// Deterministic bytes, different for each seed.
inline Bytes random_bytes(std::size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// Loads the default and legacy providers (SEED lives in the legacy one);
// they stay loaded for the program's life.
void load_openssl_providers();

struct EvpFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
  void operator()(EVP_MD* m) const { EVP_MD_free(m); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, EvpFree>;

}  // namespace tk_bench
