// OpenSSL's libcrypto as a reference for the symmetric ciphers, with the
// legacy provider loaded beside the default one (DES, RC2, RC4, Blowfish,
// SEED). Native tests only.
#pragma once

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

#include "support/vector_file.h"

namespace tk_test {

class OpenSslCipher {
 public:
  static const OpenSslCipher& get() {
    static const OpenSslCipher instance;
    return instance;
  }

  // One whole EVP run of the cipher `name` (with PKCS#7 padding when asked,
  // for the block modes); rc2Bits 0 keeps the cipher's default. A failure
  // fails the test and gives what was produced so far.
  Bytes crypt(const char* name, const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt,
              bool padding = false, std::size_t rc2Bits = 0) const {
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(nullptr, name, nullptr), EVP_CIPHER_free);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    EXPECT_NE(cipher, nullptr) << name;
    if (!cipher) return {};
    const int enc = encrypt ? 1 : 0;
    EXPECT_EQ(EVP_CipherInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, enc, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())), 1) << name;
    if (rc2Bits != 0) {
      OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &rc2Bits),
                             OSSL_PARAM_construct_end()};
      EXPECT_EQ(EVP_CIPHER_CTX_set_params(ctx.get(), params), 1);
    }
    EXPECT_EQ(EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                                 enc, nullptr),
              1);
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    Bytes out(in.size() + 32);
    int n = 0, tail = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail), 1) << name;
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
  }

 private:
  OpenSslCipher()
      : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")),
        default_(OSSL_PROVIDER_load(nullptr, "default")) {}
  ~OpenSslCipher() {
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    if (default_) OSSL_PROVIDER_unload(default_);
  }

  OSSL_PROVIDER* legacy_;
  OSSL_PROVIDER* default_;
};

}  // namespace tk_test
