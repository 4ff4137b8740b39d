// Opening protected keys: a PKCS#12 file as `openssl pkcs12 -export
// -legacy` writes it (key under pbeWithSHA1And3-KeyTripleDES-CBC,
// certificate under 40-bit RC2, HMAC-SHA1 MAC, 2048 iterations each) of
// the RSA-2048 party, read by ours and by PKCS12_parse; and the party's key
// file under PBES2 with SEED-CBC (the newer accredited-PKI key files),
// decrypted by ours and by OpenSSL's PKCS#8 decryption. Both sides must
// hand out the same key before anything is timed.
#include <openssl/pkcs12.h>

#include "compare.h"
#include "documents.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/pkcs12/pkcs12.h"

namespace tk_bench {
namespace {

constexpr char kPassword[] = "bench-only password";

struct P12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
  void operator()(X509_SIG* s) const { X509_SIG_free(s); }
  void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
template <class T>
using OwnedP12 = std::unique_ptr<T, P12Free>;

const Bytes& pfx() {
  static const Bytes file = [] {
    load_openssl_providers();
    auto cert = openssl_cert(rsa2048_party().cert);
    auto key = openssl_key(rsa2048_party().key);
    // The MAC is set apart: PKCS12_create's default MAC digest is SHA-256,
    // -legacy's is SHA-1.
    OwnedP12<PKCS12> p12(PKCS12_create(kPassword, nullptr, key.get(), cert.get(), nullptr,
                                       NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                       NID_pbe_WithSHA1And40BitRC2_CBC, 2048, -1, 0));
    const bool ok = p12 != nullptr &&
                    PKCS12_set_mac(p12.get(), kPassword, -1, nullptr, 0, 2048, EVP_sha1()) == 1;
    unsigned char* p = nullptr;
    const int n = ok ? i2d_PKCS12(p12.get(), &p) : 0;
    Bytes out = n > 0 ? Bytes(p, p + n) : Bytes();
    OPENSSL_free(p);
    return out;
  }();
  return file;
}

// The key as OpenSSL hands it out, in PKCS#8 form, for the comparison.
Bytes pkcs8_of(EVP_PKEY* key) {
  OwnedP12<PKCS8_PRIV_KEY_INFO> info(EVP_PKEY2PKCS8(key));
  unsigned char* p = nullptr;
  const int n = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), &p) : 0;
  Bytes out = n > 0 ? Bytes(p, p + n) : Bytes();
  OPENSSL_free(p);
  return out;
}

bool our_read(Bytes& key, Bytes& cert) {
  const CSSM_DATA file = view(pfx());
  CSSM_DATA k{0, nullptr}, r{0, nullptr}, c{0, nullptr}, ca{0, nullptr};
  const int rc = T_ReadPkcs12(toolkit(), kPassword, &file, &k, &r, &c, &ca);
  key = take(k);
  cert = take(c);
  take(r);
  take(ca);
  return rc == 0;
}

bool openssl_read(Bytes& key, Bytes& cert) {
  const Bytes& file = pfx();
  const unsigned char* p = file.data();
  OwnedP12<PKCS12> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(file.size())));
  EVP_PKEY* k = nullptr;
  X509* c = nullptr;
  STACK_OF(X509)* ca = nullptr;
  const bool ok = p12 != nullptr && PKCS12_parse(p12.get(), kPassword, &k, &c, &ca) == 1;
  if (ok) {
    key = pkcs8_of(k);
    unsigned char* d = nullptr;
    const int n = i2d_X509(c, &d);
    cert = n > 0 ? Bytes(d, d + n) : Bytes();
    OPENSSL_free(d);
  }
  EVP_PKEY_free(k);
  X509_free(c);
  sk_X509_pop_free(ca, X509_free);
  return ok;
}

// The same RSA key: both PKCS#8 forms decode to the same private key.
bool same_key(const Bytes& a, const Bytes& b) {
  auto ka = openssl_key(a), kb = openssl_key(b);
  return ka != nullptr && kb != nullptr && EVP_PKEY_eq(ka.get(), kb.get()) == 1;
}

void pkcs12_import() {
  auto ours = [](benchmark::State& state) {
    Bytes key, cert, theirKey, theirCert;
    if (pfx().empty() || !our_read(key, cert) || !openssl_read(theirKey, theirCert) ||
        cert != theirCert || !same_key(key, theirKey)) {
      state.SkipWithError("the two readers do not hand out the same key and certificate");
      return;
    }
    for (auto _ : state) keep(our_read(key, cert));
  };
  auto theirs = [](benchmark::State& state) {
    Bytes key, cert;
    for (auto _ : state) keep(openssl_read(key, cert));
  };
  compare({"PKCS#12 import (3DES key, RC2-40 certificate, MAC), RSA-2048", "OpenSSL PKCS12_parse",
           1.0, 0},
          ours, theirs);
}

const Bytes& key_file() {
  static const Bytes file = [] {
    const CSSM_DATA clear = view(rsa2048_party().key);
    CSSM_DATA out{0, nullptr};
    T_PBE_EncryptPrivateKey(toolkit(), T_PBE2_SHA1_SEED, kPassword, nullptr, &clear, &out);
    return take(out);
  }();
  return file;
}

bool our_decrypt(Bytes& key) {
  const CSSM_DATA file = view(key_file());
  CSSM_DATA k{0, nullptr}, r{0, nullptr};
  const int rc = T_PBE_DecryptPrivateKey(toolkit(), kPassword, &file, &k, &r);
  key = take(k);
  take(r);
  return rc == 0;
}

bool openssl_decrypt(Bytes& key) {
  const Bytes& file = key_file();
  const unsigned char* p = file.data();
  OwnedP12<X509_SIG> sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(file.size())));
  if (sig == nullptr) return false;
  OwnedP12<PKCS8_PRIV_KEY_INFO> info(PKCS8_decrypt(sig.get(), kPassword, sizeof kPassword - 1));
  unsigned char* d = nullptr;
  const int n = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), &d) : 0;
  key = n > 0 ? Bytes(d, d + n) : Bytes();
  OPENSSL_free(d);
  return n > 0;
}

void key_file_decryption() {
  auto ours = [](benchmark::State& state) {
    Bytes key, theirs;
    if (key_file().empty() || !our_decrypt(key) || !openssl_decrypt(theirs) ||
        key != rsa2048_party().key || !same_key(key, theirs)) {
      state.SkipWithError("the two decryptions differ");
      return;
    }
    for (auto _ : state) keep(our_decrypt(key));
  };
  auto theirs = [](benchmark::State& state) {
    Bytes key;
    for (auto _ : state) keep(openssl_decrypt(key));
  };
  compare({"Key file decryption (PBES2, PBKDF2-SHA1, SEED-CBC), RSA-2048", "OpenSSL PKCS8_decrypt",
           1.0, 0},
          ours, theirs);
}

const bool registered = [] {
  pkcs12_import();
  key_file_decryption();
  return true;
}();

}  // namespace
}  // namespace tk_bench
