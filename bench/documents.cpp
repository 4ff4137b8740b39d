/*
 * Gives the document benchmarks their inputs: a started toolkit context, test files as bytes, and
 * OpenSSL objects parsed from such bytes. The context and the RSA party are function statics,
 * built on the first call and shared by later callers. A set-up step that fails or a file that
 * reads as empty aborts the program, whereas the OpenSSL parsers hand back a null pointer that the
 * caller has to check.
 */
#include "documents.h"

#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "env/alloc.h"
#include "env/env.h"
#include "plat/secure.h"
#include "storage/config/toolkit_start.h"

namespace tk_bench {
namespace {

Bytes read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary toolkit folder with the default configuration, the context
// started on it; both go at exit.
class Toolkit {
 public:
  Toolkit() {
    char pattern[] = "/tmp/tk_bench_XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder_ = pattern;
    for (const char* name : {"AxMOVRA.ini", "OCSP.conf"})
      std::filesystem::copy_file(std::filesystem::path(TK_CONFIG_DEFAULTS_DIR) / name,
                                 folder_ / name);
    ctx_ = static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT)));
    if (T_MVEInit(ctx_, folder_.string().c_str()) != 0) std::abort();
  }
  // The context block is freed after the three calls that still take it. The folder goes last,
  // through the overload that reports errors in a code, so a failed removal does not throw out of
  // the destructor.
  ~Toolkit() {
    T_MVETerm(ctx_);
    T_CloseAsn1Session(ctx_);
    TI_DestroyEnv(ctx_);
    T_Free(nullptr, ctx_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;
  T_CONTEXT* get() const { return ctx_; }

 private:
  std::filesystem::path folder_;
  T_CONTEXT* ctx_ = nullptr;
};

}  // namespace

T_CONTEXT* toolkit() {
  static Toolkit tk;
  return tk.get();
}

Bytes pki_file(const std::string& relative) {
  Bytes b = read_all(std::filesystem::path(TK_BENCH_DATA_DIR) / "pki" / relative);
  // A missing file also reads as no bytes, so this one test covers both cases.
  if (b.empty()) std::abort();
  return b;
}

Bytes take(CSSM_DATA& block) {
  Bytes out = block.Data != nullptr ? Bytes(block.Data, block.Data + block.Length) : Bytes();
  if (block.Data != nullptr) plat::secure_wipe(block.Data, block.Length);
  T_Free(nullptr, block.Data);
  // The emptied descriptor leaves the caller no pointer to the freed block, and a second take of
  // it returns no bytes.
  block = CSSM_DATA{0, nullptr};
  return out;
}

OwnedX509<X509> openssl_cert(const Bytes& der) {
  // d2i moves the pointer it is given past what it parsed, hence the local copy.
  const unsigned char* p = der.data();
  return OwnedX509<X509>(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

OwnedX509<X509_CRL> openssl_crl(const Bytes& der) {
  const unsigned char* p = der.data();
  return OwnedX509<X509_CRL>(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
}

OwnedX509<EVP_PKEY> openssl_key(const Bytes& pkcs8) {
  const unsigned char* p = pkcs8.data();
  return OwnedX509<EVP_PKEY>(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(pkcs8.size())));
}

namespace {

// The key octets a PrivateKeyInfo wraps.
Bytes inner_key(const Bytes& pkcs8) {
  const unsigned char* p = pkcs8.data();
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(pkcs8.size()));
  const unsigned char* octets = nullptr;
  int length = 0;
  Bytes out;
  // get0 lends a pointer into info, so the octets are copied before info is freed. If parsing
  // failed, out stays empty and the abort below catches it.
  if (info != nullptr && PKCS8_pkey_get0(nullptr, &octets, &length, nullptr, info) == 1)
    out.assign(octets, octets + length);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (out.empty()) std::abort();
  return out;
}

}  // namespace

const Party& rsa2048_party() {
  static const Party party = [] {
    Party p{pki_file("certs/yessign-ca.der"), {}, pki_file("keys/yessign-ca.p8")};
    p.key = inner_key(p.pkcs8);
    return p;
  }();
  return party;
}

}  // namespace tk_bench
