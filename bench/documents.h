// Set-up shared by the document benchmarks: a started toolkit on the
// shipped default configuration, the test PKI's files, and OpenSSL's
// objects made from the same bytes.
#pragma once

#include <openssl/x509.h>

#include <string>

#include "anchors.h"
#include "env/context.h"
#include "env/cssm_data.h"

namespace tk_bench {

// The toolkit, started once for the program's life in a temporary folder.
T_CONTEXT* toolkit();

// A file of the test PKI (tests/data/pki/<relative>).
Bytes pki_file(const std::string& relative);

inline CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

// Takes a toolkit block into bytes and frees it (wiped first: some hold keys).
Bytes take(CSSM_DATA& block);

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
  void operator()(X509_CRL* c) const { X509_CRL_free(c); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
template <class T>
using OwnedX509 = std::unique_ptr<T, X509Free>;

OwnedX509<X509> openssl_cert(const Bytes& der);
OwnedX509<X509_CRL> openssl_crl(const Bytes& der);
// A clear PKCS#8 PrivateKeyInfo as OpenSSL's key.
OwnedX509<EVP_PKEY> openssl_key(const Bytes& pkcs8);

// The RSA-2048 party of the document benchmarks: the test PKI's yessign CA,
// its certificate and its clear key, as the toolkit holds keys (the
// RSAPrivateKey a PrivateKeyInfo wraps) and in PKCS#8.
struct Party {
  Bytes cert;
  Bytes key;
  Bytes pkcs8;
};
const Party& rsa2048_party();

}  // namespace tk_bench
