// RSA-2048 signing and signature opening with PKCS#1 v1.5 block type 1 (the
// signature primitive, over a SHA-256 DigestInfo) against OpenSSL's
// private and public operations with the same padding. Both private
// operations check their result with the public exponent; OpenSSL's also
// blinds its input.
#include <openssl/rsa.h>

#include <memory>

#include "anchors.h"
#include "compare.h"
#include "fixtures.h"
#include "plat/secure.h"
#include "pubkey/rsa/pkcs1.h"

namespace tk_bench {
namespace {

// The fixture's key as our record.
struct OurKey {
  RSA_KEY key;
  OurKey() {
    const RsaKey& k = rsa2048();
    RSA_InitKey(&key);
    MP_Copy(&key.n, k.n);
    MP_Copy(&key.e, k.e);
    MP_Copy(&key.d, k.d);
    MP_Copy(&key.p, k.p);
    MP_Copy(&key.q, k.q);
    MP_Copy(&key.dP, k.dp);
    MP_Copy(&key.dQ, k.dq);
    MP_Copy(&key.qInv, k.qinv);
  }
  ~OurKey() { plat::secure_wipe(&key, sizeof key); }
  OurKey(const OurKey&) = delete;
  OurKey& operator=(const OurKey&) = delete;
};

// A SHA-256 DigestInfo of fixed random content.
Bytes digest_info() {
  static const uint8_t kPrefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                    0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  Bytes info(std::begin(kPrefix), std::end(kPrefix));
  const Bytes hash = random_bytes(32, 6);
  info.insert(info.end(), hash.begin(), hash.end());
  return info;
}

// OpenSSL's operation with PKCS#1 v1.5 padding through a context made once:
// sign, or recover (open a signature).
class OpensslPkcs1 {
 public:
  OpensslPkcs1(EVP_PKEY* pkey, bool sign) : ctx_(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr)), sign_(sign) {
    ok_ = ctx_ && (sign ? EVP_PKEY_sign_init(ctx_.get()) : EVP_PKEY_verify_recover_init(ctx_.get())) == 1 &&
          EVP_PKEY_CTX_set_rsa_padding(ctx_.get(), RSA_PKCS1_PADDING) == 1;
  }
  bool ok() const { return ok_; }
  std::size_t run(const Bytes& in, Bytes& out) {
    std::size_t n = out.size();
    const int rc = sign_ ? EVP_PKEY_sign(ctx_.get(), out.data(), &n, in.data(), in.size())
                         : EVP_PKEY_verify_recover(ctx_.get(), out.data(), &n, in.data(), in.size());
    return rc == 1 ? n : 0;
  }

 private:
  Owned<EVP_PKEY_CTX> ctx_;
  bool sign_;
  bool ok_;
};

void sign() {
  auto ours = [](benchmark::State& state) {
    const OurKey k;
    const Bytes info = digest_info();
    const auto n = static_cast<int32_t>(info.size());
    Bytes sig(256), expected(256);
    OpensslPkcs1 theirs(rsa2048().pkey.get(), true);
    if (RSA_PrivateEncryptBlock1(sig.data(), info.data(), n, &k.key) != 256 || !theirs.ok() ||
        theirs.run(info, expected) != 256 || sig != expected) {
      state.SkipWithError("signature differs from OpenSSL's");
      return;
    }
    for (auto _ : state) {
      RSA_PrivateEncryptBlock1(sig.data(), info.data(), n, &k.key);
      keep(sig.data());
    }
  };
  auto theirs = [](benchmark::State& state) {
    OpensslPkcs1 op(rsa2048().pkey.get(), true);
    const Bytes info = digest_info();
    Bytes sig(256);
    for (auto _ : state) {
      op.run(info, sig);
      keep(sig.data());
    }
  };
  compare({"RSA-2048 sign (PKCS#1 v1.5)", "OpenSSL", 0.33, 0}, ours, theirs);
}

void verify() {
  auto signature = [] {
    OpensslPkcs1 op(rsa2048().pkey.get(), true);
    Bytes sig(256);
    op.run(digest_info(), sig);
    return sig;
  };
  auto ours = [signature](benchmark::State& state) {
    const OurKey k;
    const Bytes sig = signature();
    Bytes out(256);
    if (RSA_PublicDecryptBlock1(out.data(), sig.data(), 256, &k.key) != static_cast<int32_t>(digest_info().size())) {
      state.SkipWithError("signature does not open");
      return;
    }
    for (auto _ : state) {
      RSA_PublicDecryptBlock1(out.data(), sig.data(), 256, &k.key);
      keep(out.data());
    }
  };
  auto theirs = [signature](benchmark::State& state) {
    OpensslPkcs1 op(rsa2048().pkey.get(), false);
    const Bytes sig = signature();
    Bytes out(256);
    for (auto _ : state) {
      op.run(sig, out);
      keep(out.data());
    }
  };
  compare({"RSA-2048 verify (PKCS#1 v1.5, open the signature)", "OpenSSL", 0.5, 0}, ours, theirs);
}

const bool registered = [] {
  sign();
  verify();
  return true;
}();

}  // namespace
}  // namespace tk_bench
