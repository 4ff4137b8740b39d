// OpenSSL's signing or verification of a message, the fastest way EVP
// offers it: the key's context made once, the message digested by a fetched
// digest ("SHA256", "SHA1") and the digest signed (or checked) on that
// context.
#pragma once

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <functional>

#include "anchors.h"
#include "compare.h"

namespace tk_bench {

class OpensslSigner {
 public:
  enum class Use { kSign, kVerify };

  // `rsa_padding` (an RSA_*_PADDING value) is set when nonzero.
  OpensslSigner(EVP_PKEY* pkey, Use use, const char* digest, int rsa_padding = 0)
      : ctx_(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr)),
        md_(EVP_MD_fetch(nullptr, digest, nullptr)),
        md_ctx_(EVP_MD_CTX_new()),
        size_(static_cast<std::size_t>(EVP_PKEY_get_size(pkey))) {
    ok_ = ctx_ && md_ && md_ctx_ &&
          (use == Use::kSign ? EVP_PKEY_sign_init(ctx_.get()) : EVP_PKEY_verify_init(ctx_.get())) ==
              1 &&
          (rsa_padding == 0 || EVP_PKEY_CTX_set_rsa_padding(ctx_.get(), rsa_padding) == 1) &&
          EVP_PKEY_CTX_set_signature_md(ctx_.get(), md_.get()) == 1;
  }
  bool ok() const { return ok_; }

  // The signature of the message into sig (resized to its length).
  bool sign(const Bytes& message, Bytes& sig) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dn = 0;
    sig.resize(size_);
    std::size_t n = sig.size();
    const bool ok = digest_of(message, digest, dn) &&
                    EVP_PKEY_sign(ctx_.get(), sig.data(), &n, digest, dn) == 1;
    sig.resize(ok ? n : 0);
    return ok;
  }
  bool verify(const Bytes& message, const Bytes& sig) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dn = 0;
    return digest_of(message, digest, dn) &&
           EVP_PKEY_verify(ctx_.get(), sig.data(), sig.size(), digest, dn) == 1;
  }

 private:
  bool digest_of(const Bytes& message, unsigned char* digest, unsigned int& n) {
    return EVP_DigestInit_ex2(md_ctx_.get(), md_.get(), nullptr) == 1 &&
           EVP_DigestUpdate(md_ctx_.get(), message.data(), message.size()) == 1 &&
           EVP_DigestFinal_ex(md_ctx_.get(), digest, &n) == 1;
  }

  Owned<EVP_PKEY_CTX> ctx_;
  Owned<EVP_MD> md_;
  Owned<EVP_MD_CTX> md_ctx_;
  std::size_t size_;
  bool ok_;
};

// Whether `verify` accepts sig and refuses it with the low bit of byte `at`
// flipped: the check made before a verification is timed.
template <class Verify>
bool accepts_only(Bytes& sig, std::size_t at, Verify verify) {
  Bytes wrong = sig;
  wrong[at] ^= 1;
  return verify(sig) && !verify(wrong);
}

// A body timing OpenSSL's signing of the message, or verification of its own
// signature of it, with the digest and the key that `pkey` returns (asked for when the
// benchmark runs, so that keys are made only for the benchmarks that run).
// It first checks that the signature verifies.
inline Body openssl_timing(OpensslSigner::Use use, std::function<EVP_PKEY*()> pkey,
                           const char* digest, Bytes message, int rsa_padding = 0) {
  return [use, pkey, digest, message, rsa_padding](benchmark::State& state) {
    OpensslSigner signer(pkey(), OpensslSigner::Use::kSign, digest, rsa_padding);
    OpensslSigner verifier(pkey(), OpensslSigner::Use::kVerify, digest, rsa_padding);
    Bytes sig;
    if (!signer.ok() || !verifier.ok() || !signer.sign(message, sig) ||
        !verifier.verify(message, sig)) {
      state.SkipWithError("OpenSSL's signature does not verify");
      return;
    }
    if (use == OpensslSigner::Use::kSign) {
      for (auto _ : state) {
        signer.sign(message, sig);
        keep(sig.data());
      }
    } else {
      for (auto _ : state) keep(verifier.verify(message, sig));
    }
  };
}

}  // namespace tk_bench
