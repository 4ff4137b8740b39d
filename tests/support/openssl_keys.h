// OpenSSL key objects for the native reference tests: owners whose deleter
// is the object's free function, and the DER a key's encoder writes.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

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

// OpenSSL's key of one of our EC key pairs on the named group: the private
// key in our form 02 L d, the public key 04 X Y.
inline Pkey openssl_ec_key(const char* group, const Bytes& privateKey, const Bytes& publicKey) {
  using Bn = OpensslPtr<BIGNUM, BN_free>;
  using ParamBld = OpensslPtr<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
  using Params = OpensslPtr<OSSL_PARAM, OSSL_PARAM_free>;
  ParamBld bld(OSSL_PARAM_BLD_new());
  const Bn d(BN_bin2bn(privateKey.data() + 2, static_cast<int>(privateKey.size() - 2), nullptr));
  EXPECT_EQ(OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0), 1);
  EXPECT_EQ(OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(),
                                             publicKey.size()),
            1);
  EXPECT_EQ(OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()), 1);
  const Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx pctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* out = nullptr;
  EXPECT_EQ(EVP_PKEY_fromdata_init(pctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_fromdata(pctx.get(), &out, EVP_PKEY_KEYPAIR, params.get()), 1);
  return Pkey(out);
}

}  // namespace tk_test
