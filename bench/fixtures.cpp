/*
 * Loads OpenSSL's providers and generates the one RSA-2048 key of the run, then copies its numbers
 * into our form. Both are function statics, so the work is done on the first call only, and a
 * failure ends the program with status 1.
 */
#include "fixtures.h"

#include <openssl/core_names.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tk_bench {
namespace {

void take(const EVP_PKEY* pkey, const char* name, Num& out) {
  BIGNUM* b = nullptr;
  // With b null OpenSSL allocates the number, so it is freed here once copied.
  if (EVP_PKEY_get_bn_param(pkey, name, &b) != 1) {
    std::fprintf(stderr, "tk_bench: RSA key has no %s\n", name);
    std::exit(1);
  }
  out.assign(b);
  BN_free(b);
}

}  // namespace

void load_openssl_providers() {
  static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading a provider by name turns off OpenSSL's implicit default one, so it is loaded
  // explicitly beside legacy.
  static OSSL_PROVIDER* const deflt = OSSL_PROVIDER_load(nullptr, "default");
  if (legacy == nullptr || deflt == nullptr) {
    std::fputs("tk_bench: cannot load OpenSSL's default and legacy providers\n", stderr);
    std::exit(1);
  }
}

const RsaKey& rsa2048() {
  static const std::unique_ptr<RsaKey> key = [] {
    auto k = std::make_unique<RsaKey>();
    k->pkey.reset(EVP_RSA_gen(2048));
    if (!k->pkey) {
      std::fputs("tk_bench: RSA key generation failed\n", stderr);
      std::exit(1);
    }
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_N, k->n);
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_E, k->e);
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_D, k->d);
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, k->p);
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, k->q);
    // The CRT values depend on which prime is p: dp = d mod (p - 1), dq = d mod (q - 1), qinv =
    // 1/q mod p.
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, k->dp);
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, k->dq);
    take(k->pkey.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, k->qinv);
    return k;
  }();
  return *key;
}

}  // namespace tk_bench
