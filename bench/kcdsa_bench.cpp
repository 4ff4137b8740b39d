// KCDSA-2048/256 with SHA-256 against OpenSSL's DSA on the same 2048/256
// group (the built-in KCDSA domain parameters, which have DSA's shape:
// q | p - 1, g of order q). Each signature digests the message and does one
// 2048-bit exponentiation by a 256-bit nonce; ours checks its signature,
// then is timed with KCDSA_Sign and KCDSA_Verify whole, OpenSSL's with
// SHA-256 and EVP_PKEY_sign / EVP_PKEY_verify on a context made once.
#include <openssl/dsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "anchors.h"
#include "compare.h"
#include "openssl_signer.h"
#include "plat/secure.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "pubkey/mp/mp_mod.h"

namespace tk_bench {
namespace {

// A KCDSA key pair on the 2048/256 group, and a DSA key pair on the same
// group in OpenSSL's hands.
struct Keys {
  KCDSA_KEY kcdsa;
  Owned<EVP_PKEY> dsa;

  Keys() {
    KCDSA_InitKey(&kcdsa);
    if (KCDSA_GenerateKeyWithDefaultParams(&kcdsa, 2048, 256) != 1)
      fail("KCDSA key generation failed");
    DSA_KEY ours;
    DSA_InitKey(&ours);
    MP_Copy(&ours.p, &kcdsa.p);
    MP_Copy(&ours.q, &kcdsa.q);
    MP_Copy(&ours.g, &kcdsa.g);
    MP_Copy(&ours.x, &kcdsa.x);
    if (MP_ModExp(&ours.y, &ours.g, &ours.x, &ours.p) != 1) fail("DSA public value failed");
    Bytes der(static_cast<std::size_t>(DSA_PrivateKeySize(&ours)));
    DSA_EncodePrivateKey(&ours, der.data());
    plat::secure_wipe(&ours, sizeof ours);
    const unsigned char* p = der.data();
    dsa.reset(d2i_PrivateKey(EVP_PKEY_DSA, nullptr, &p, static_cast<long>(der.size())));
    plat::secure_wipe(der.data(), der.size());
    if (!dsa) fail("OpenSSL does not read the DSA key");
  }
  ~Keys() { plat::secure_wipe(&kcdsa, sizeof kcdsa); }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "tk_bench: %s\n", what);
    std::exit(1);
  }
};

const Keys& keys() {
  static const std::unique_ptr<Keys> k = std::make_unique<Keys>();
  return *k;
}

Bytes message() { return random_bytes(kMessageBytes, 7); }

bool our_sign(const Bytes& m, Bytes& sig) {
  int32_t n = 0;
  sig.resize(KCDSA_MAX_SIGNATURE_OCTETS);
  const bool ok = KCDSA_Sign(PK_HASH_SHA256, m.data(), static_cast<int32_t>(m.size()), sig.data(),
                             &n, &keys().kcdsa) == 1;
  sig.resize(ok ? static_cast<std::size_t>(n) : 0);
  return ok;
}

bool our_verify(const Bytes& m, const Bytes& sig) {
  return KCDSA_Verify(PK_HASH_SHA256, m.data(), static_cast<int32_t>(m.size()), sig.data(),
                      static_cast<int32_t>(sig.size()), &keys().kcdsa) == 1;
}

EVP_PKEY* openssl_key() { return keys().dsa.get(); }

void sign() {
  auto ours = [](benchmark::State& state) {
    const Bytes m = message();
    Bytes sig;
    if (!our_sign(m, sig) || !our_verify(m, sig)) {
      state.SkipWithError("our signature does not verify");
      return;
    }
    for (auto _ : state) {
      our_sign(m, sig);
      keep(sig.data());
    }
  };
  compare({"KCDSA-2048/256 sign (SHA-256)", "OpenSSL DSA-2048/256", 0.5, 0}, ours,
          openssl_timing(OpensslSigner::Use::kSign, openssl_key, "SHA256", message()));
}

void verify() {
  auto ours = [](benchmark::State& state) {
    const Bytes m = message();
    Bytes sig;
    if (!our_sign(m, sig)) {
      state.SkipWithError("our signing failed");
      return;
    }
    if (!accepts_only(sig, sig.size() / 2, [&](const Bytes& s) { return our_verify(m, s); })) {
      state.SkipWithError("our verification is wrong");
      return;
    }
    for (auto _ : state) keep(our_verify(m, sig));
  };
  compare({"KCDSA-2048/256 verify (SHA-256)", "OpenSSL DSA-2048/256", 1.0, 0}, ours,
          openssl_timing(OpensslSigner::Use::kVerify, openssl_key, "SHA256", message()));
}

const bool registered = [] {
  sign();
  verify();
  return true;
}();

}  // namespace
}  // namespace tk_bench
