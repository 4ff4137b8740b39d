// OpenSSL key objects for the native reference tests: owners whose deleter
// is the object's free function, and the DER a key's encoder writes.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "support/vector_file.h"

namespace tk_test {

template <auto Free>
struct OpensslFree {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

template <class T, auto Free>
using OpensslPtr = std::unique_ptr<T, OpensslFree<Free>>;

using Pkey = OpensslPtr<EVP_PKEY, EVP_PKEY_free>;
using PkeyCtx = OpensslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

// What an encoder such as i2d_PrivateKey writes for the key (empty when it
// fails).
inline Bytes i2d(int (*encode)(const EVP_PKEY*, unsigned char**), const EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int n = encode(key, &der);
  Bytes out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  return out;
}

// The key that d2i_PrivateKey reads from a private-key DER of the given
// type (empty when it does not read).
inline Pkey d2i_private(int type, const Bytes& der) {
  const unsigned char* p = der.data();
  return Pkey(d2i_PrivateKey(type, nullptr, &p, static_cast<long>(der.size())));
}

}  // namespace tk_test
