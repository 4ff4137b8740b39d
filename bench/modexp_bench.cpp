// Modular exponentiation at RSA-2048 sizes against OpenSSL's raw RSA
// operations (no padding): the private operation as our two 1024-bit
// exponentiations with secret exponents and the CRT recombination, the
// public one as one 2048-bit exponentiation by 65537. OpenSSL's private operation also blinds its
// input and checks its result with the public exponent.
#include <openssl/rsa.h>

#include "anchors.h"
#include "compare.h"
#include "fixtures.h"
#include "pubkey/mp/mp_mod.h"

namespace tk_bench {
namespace {

// A message representative below n: 256 bytes with a zero first byte.
Bytes representative() {
  Bytes m = random_bytes(256, 5);
  m[0] = 0;
  return m;
}

// m = c^d mod n by the CRT: m1 = c^dp mod p, m2 = c^dq mod q,
// m = m2 + q ((m1 - m2) qinv mod p).
bool crt_private(const RsaKey& k, const Num& c, Num& m) {
  Num m1, m2, h, t;
  if (MP_ModExpSecret(m1, c, k.dp, k.p, MP_BitLength(k.p)) != 1 ||
      MP_ModExpSecret(m2, c, k.dq, k.q, MP_BitLength(k.q)) != 1)
    return false;
  if (MP_Sub(t, m1, m2) != 1 || MP_ModMul(h, t, k.qinv, k.p) != 1) return false;
  if (h.get()->sign != 0 && MP_Add(h, h, k.p) != 1) return false;
  return MP_Mul(t, h, k.q) == 1 && MP_Add(m, m2, t) == 1;
}

// OpenSSL's raw operation through a context made once.
class OpensslRaw {
 public:
  OpensslRaw(EVP_PKEY* pkey, bool sign)
      : ctx_(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr)), sign_(sign) {
    ok_ = ctx_ &&
          (sign ? EVP_PKEY_sign_init(ctx_.get()) : EVP_PKEY_encrypt_init(ctx_.get())) == 1 &&
          EVP_PKEY_CTX_set_rsa_padding(ctx_.get(), RSA_NO_PADDING) == 1;
  }
  bool ok() const { return ok_; }
  bool run(const Bytes& in, Bytes& out) {
    std::size_t n = out.size();
    const int rc = sign_ ? EVP_PKEY_sign(ctx_.get(), out.data(), &n, in.data(), in.size())
                         : EVP_PKEY_encrypt(ctx_.get(), out.data(), &n, in.data(), in.size());
    return rc == 1 && n == out.size();
  }

 private:
  Owned<EVP_PKEY_CTX> ctx_;
  bool sign_;
  bool ok_;
};

// Ours: op(input, output) checked once against OpenSSL's raw operation,
// then timed.
template <class Op>
Body ours(bool sign, Op op) {
  return [sign, op](benchmark::State& state) {
    const RsaKey& k = rsa2048();
    const Bytes in = representative();
    Num x, y;
    MP_FromOctets(x, in.data(), static_cast<int32_t>(in.size()));
    OpensslRaw theirs(k.pkey.get(), sign);
    Bytes expected(256);
    if (!op(k, x, y) || !theirs.ok() || !theirs.run(in, expected) || y.bytes(256) != expected) {
      state.SkipWithError("result differs from OpenSSL's");
      return;
    }
    for (auto _ : state) {
      op(k, x, y);
      keep(y.get());
    }
  };
}

Body openssl(bool sign) {
  return [sign](benchmark::State& state) {
    OpensslRaw op(rsa2048().pkey.get(), sign);
    const Bytes in = representative();
    Bytes out(256);
    for (auto _ : state) {
      op.run(in, out);
      keep(out.data());
    }
  };
}

bool public_op(const RsaKey& k, const Num& s, Num& r) {
  return MP_ModExpPublic(r, s, k.e, k.n) == 1;
}

const bool registered = [] {
  compare({"RSA-2048 private op (CRT, 2 x 1024-bit exp)", "OpenSSL", 0, 0}, ours(true, crt_private),
          openssl(true));
  compare({"RSA-2048 public op (e = 65537)", "OpenSSL", 0, 0}, ours(false, public_op),
          openssl(false));
  compare({"RSA-2048 private op (portable code)", "OpenSSL", 0, 0},
          portable(ours(true, crt_private)), openssl(true));
  compare({"RSA-2048 public op (portable code)", "OpenSSL", 0, 0}, portable(ours(false, public_op)),
          openssl(false));
  return true;
}();

}  // namespace
}  // namespace tk_bench
