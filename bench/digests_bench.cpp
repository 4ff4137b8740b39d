// The digests over 16 KB buffers: SHA-1, SHA-256, SHA-512 and MD5 against
// OpenSSL, HAS-160 (which no other library here has) against our SHA-1;
// SHA-1 and SHA-256 also with their portable code alone.
#include <string>

#include "anchors.h"
#include "cipher/digest/has160.h"
#include "cipher/digest/md5.h"
#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "cipher/digest/sha512.h"
#include "compare.h"

namespace tk_bench {
namespace {

template <class Digest>
Body ours(Digest digest) {
  return [digest](benchmark::State& state) {
    const Bytes buf = random_bytes(kBulkBytes, 4);
    uint8_t out[64];
    for (auto _ : state) {
      digest(out, buf.data(), static_cast<uint32_t>(buf.size()));
      keep(out);
    }
  };
}

Body openssl(const char* name) {
  return [name](benchmark::State& state) {
    load_openssl_providers();
    const Owned<EVP_MD> md(EVP_MD_fetch(nullptr, name, nullptr));
    const Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    if (!md) {
      state.SkipWithError("OpenSSL digest fetch failed");
      return;
    }
    const Bytes buf = random_bytes(kBulkBytes, 4);
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    for (auto _ : state) {
      EVP_DigestInit_ex(ctx.get(), md.get(), nullptr);
      EVP_DigestUpdate(ctx.get(), buf.data(), buf.size());
      EVP_DigestFinal_ex(ctx.get(), out, &n);
      keep(out);
    }
  };
}

Comparison bulk(const std::string& digest, const char* anchor, double target) {
  return {digest + " 16 KB", anchor, target, static_cast<int64_t>(kBulkBytes)};
}

void sha256(uint8_t* out, const uint8_t* p, uint32_t n) { SHA256_Digest(out, nullptr, p, n); }
void sha512(uint8_t* out, const uint8_t* p, uint32_t n) { SHA512_Digest(out, nullptr, p, n); }

const bool registered = [] {
  compare(bulk("SHA-1", "OpenSSL", 0.9), ours(SHA1_Digest), openssl("SHA1"));
  compare(bulk("SHA-256", "OpenSSL", 0.9), ours(sha256), openssl("SHA256"));
  compare(bulk("SHA-512", "OpenSSL", 0), ours(sha512), openssl("SHA512"));
  compare(bulk("MD5", "OpenSSL", 0), ours(MD5_Digest), openssl("MD5"));
  // Both scalar code: HAS-160 has no instruction-set path.
  compare(bulk("HAS-160", "our portable SHA-1", 0), ours(HAS160_Digest),
          portable(ours(SHA1_Digest)));
  // The portable code alone, as the builds without the fast paths run it.
  compare(bulk("SHA-1 (portable code)", "OpenSSL", 0), portable(ours(SHA1_Digest)),
          openssl("SHA1"));
  compare(bulk("SHA-256 (portable code)", "OpenSSL", 0), portable(ours(sha256)), openssl("SHA256"));
  return true;
}();

}  // namespace
}  // namespace tk_bench
