// ECDSA with SHA-1 on the three curves against OpenSSL's ECDSA with the same
// key: ours timed with ECDSA_Sign and ECDSA_Verify whole (the verifier also
// checks that the public key is a point of order n, every call, as the
// library does for a key from outside), OpenSSL's with SHA-1 and
// EVP_PKEY_sign / EVP_PKEY_verify on a context made once. Before timing,
// each side's signature is checked by the other side.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <map>
#include <memory>
#include <string>

#include "anchors.h"
#include "compare.h"
#include "curves.h"
#include "openssl_signer.h"
#include "plat/secure.h"
#include "pubkey/ec/ecdsa.h"

namespace tk_bench {
namespace {

Bytes message() { return random_bytes(kMessageBytes, 8); }

// The interface's view of a buffer.
EC_OCTETS octets(Bytes& b) { return {static_cast<uint32_t>(b.size()), b.data()}; }

// A key pair of ours on the curve, the same key in OpenSSL's hands, and a
// message; our signing and verification of that message.
class Fixture {
 public:
  explicit Fixture(const CurveCase& c) : id_(c.id), message_(tk_bench::message()) {
    EC_OCTETS d{0, private_.data()}, q{0, public_.data()};
    if (EC_GetCurveParams(id_, &params_) != 0 || ECDSA_GenerateKeyPair(id_, &params_, &d, &q) != 0)
      return;
    private_.resize(d.Length);
    public_.resize(q.Length);
    openssl_ = openssl_key(c.name);
  }
  ~Fixture() { plat::secure_wipe(private_.data(), private_.size()); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  bool ok() const { return openssl_ != nullptr; }
  EVP_PKEY* openssl() const { return openssl_.get(); }
  Bytes& message() { return message_; }

  bool sign(Bytes& sig) {
    const EC_OCTETS m = octets(message_), d = octets(private_);
    sig.resize(ECDSA_MAX_SIGNATURE_OCTETS);
    EC_OCTETS out{0, sig.data()};
    const bool ok = ECDSA_Sign(id_, &params_, &m, &out, &d) == 0;
    sig.resize(ok ? out.Length : 0);
    return ok;
  }
  bool verify(Bytes& sig) {
    const EC_OCTETS m = octets(message_), s = octets(sig), q = octets(public_);
    return ECDSA_Verify(id_, &params_, &m, &s, &q) == 1;
  }

 private:
  // The key as OpenSSL's: the group by name, d and the encoded point Q.
  Owned<EVP_PKEY> openssl_key(const char* group) const {
    const Owned<BIGNUM> scalar(
        BN_bin2bn(private_.data() + 2, static_cast<int>(private_.size() - 2), nullptr));
    const Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    if (!scalar || !build ||
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, public_.data(),
                                         public_.size()) != 1) {
      return nullptr;
    }
    const Owned<OSSL_PARAM> fields(OSSL_PARAM_BLD_to_param(build.get()));
    const Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!fields || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, fields.get()) != 1) {
      return nullptr;
    }
    return Owned<EVP_PKEY>(key);
  }

  EC_CURVE_ID id_;
  EC_PARAMS params_;
  Bytes private_ = Bytes(EC_MAX_PRIVATE_KEY_OCTETS);  // 02 L d
  Bytes public_ = Bytes(EC_MAX_POINT_OCTETS);         // 04 X Y
  Bytes message_;
  Owned<EVP_PKEY> openssl_;
};

// The fixture of each curve, made when a benchmark of the curve first runs.
Fixture& fixture(const CurveCase& c) {
  static std::map<EC_CURVE_ID, std::unique_ptr<Fixture>> made;
  auto& f = made[c.id];
  if (!f) f = std::make_unique<Fixture>(c);
  return *f;
}

void sign(const CurveCase& c) {
  auto ours = [c](benchmark::State& state) {
    Fixture& f = fixture(c);
    OpensslSigner theirs(f.openssl(), OpensslSigner::Use::kVerify, "SHA1");
    Bytes sig;
    if (!f.ok() || !theirs.ok() || !f.sign(sig) || !theirs.verify(f.message(), sig)) {
      state.SkipWithError("OpenSSL does not verify our signature");
      return;
    }
    for (auto _ : state) {
      f.sign(sig);
      keep(sig.data());
    }
  };
  compare({std::string(c.name) + " ECDSA sign (SHA-1)", "OpenSSL", c.sign_target, 0}, ours,
          openssl_timing(
              OpensslSigner::Use::kSign, [c] { return fixture(c).openssl(); }, "SHA1", message()));
}

void verify(const CurveCase& c) {
  auto ours = [c](benchmark::State& state) {
    Fixture& f = fixture(c);
    OpensslSigner theirs(f.openssl(), OpensslSigner::Use::kSign, "SHA1");
    Bytes sig;
    if (!f.ok() || !theirs.ok() || !theirs.sign(f.message(), sig)) {
      state.SkipWithError("OpenSSL's signing failed");
      return;
    }
    if (!accepts_only(sig, sig.size() - 2, [&](Bytes& s) { return f.verify(s); })) {
      state.SkipWithError("our verification disagrees with OpenSSL's signature");
      return;
    }
    for (auto _ : state) keep(f.verify(sig));
  };
  compare(
      {std::string(c.name) + " ECDSA verify (SHA-1)", "OpenSSL", c.verify_target, 0}, ours,
      openssl_timing(
          OpensslSigner::Use::kVerify, [c] { return fixture(c).openssl(); }, "SHA1", message()));
}

const bool registered = [] {
  for (const CurveCase& c : kCurves) {
    sign(c);
    verify(c);
  }
  return true;
}();

}  // namespace
}  // namespace tk_bench
