// DSA key generation, signing and verification.
#include <algorithm>

#include "pubkey/common/signing_internal.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/dsa/dsa.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/random_int.h"

using dsa::detail::octets_of;
using dsa::detail::Signer;
using mp::detail::WorkInt;

int DSA_GenerateParamsAndKey(DSA_KEY* key, int32_t L, int32_t N) {
  if (key == nullptr || !dsa::detail::generate_domain(&key->p, &key->q, &key->g, L, N)) return 0;
  return MP_RandomRange(&key->x, &key->q) != 0 &&
                 MP_ModExpSecret(&key->y, &key->g, &key->x, &key->p, MP_BitLength(&key->q)) != 0
             ? 1
             : 0;
}

namespace {

bool digest_given(const uint8_t* digest, int32_t digestLen) {
  return digestLen >= 0 && (digest != nullptr || digestLen == 0);
}

// m = the leftmost bits of the digest, as many as q has (FIPS 186-4 4.6),
// so that a digest longer than q (SHA-256 with a 224-bit q) is used as
// every peer uses it.
bool digest_value(MP_INT* m, const uint8_t* digest, int32_t digestLen, const MP_INT* q) {
  const int32_t bits = MP_BitLength(q);
  const int32_t used = std::min(digestLen, octets_of(q));
  if (MP_FromOctets(m, digest, used) == 0) return false;
  return 8 * digestLen <= bits || MP_ShiftRight(m, m, 8 * used - bits) != 0;
}

// One draw of k: s = k^-1 (x r + m) mod q, with x, k and its inverse at
// q's width. False when the key cannot give a signature (an operation
// refused); r or s zero shows as a zero value.
bool sign_once(MP_INT* r, MP_INT* s, const Signer::Value& m, const DSA_KEY* key, Signer& signer) {
  WorkInt w;
  Signer::Value rv, kInv, t, sv;
  mp::detail::OddModulus& zq = signer.mod_q();
  if (!signer.draw(&key->g, &key->p, w) || MP_Mod(r, w, &key->q) == 0 ||
      !signer.load_public(rv, r) || zq.invert(kInv, signer.k()) == 0) {
    return false;
  }
  zq.mul(t, signer.x(), rv);
  zq.add(t, t, m);
  zq.mul(sv, kInv, t);
  return zq.store(s, sv);
}

}  // namespace

int DSA_Sign(const uint8_t* digest, int32_t digestLen, uint8_t* signature, int32_t* signatureLen,
             const DSA_KEY* key) {
  if (key == nullptr || signature == nullptr || signatureLen == nullptr) return 0;
  if (!dsa::detail::can_sign(&key->x, &key->p, &key->q, &key->g) ||
      !digest_given(digest, digestLen))
    return 0;
  WorkInt m, r, s;
  Signer signer(&key->x, &key->q);
  Signer::Value mv;
  if (!digest_value(m, digest, digestLen, &key->q) || !signer.ok() || !signer.load_public(mv, m))
    return 0;
  if (!pk::detail::draw_until([&] { return sign_once(r, s, mv, key, signer); },
                              [&] { return MP_BitLength(r) != 0 && MP_BitLength(s) != 0; })) {
    return 0;
  }
  *signatureLen = pk::detail::encode_pair(r, s, signature);
  return 1;
}

int DSA_Verify(const uint8_t* digest, int32_t digestLen, const uint8_t* signature,
               int32_t signatureLen, const DSA_KEY* key) {
  if (key == nullptr || !dsa::detail::can_verify(&key->y, &key->p, &key->q, &key->g) ||
      !digest_given(digest, digestLen)) {
    return 0;
  }
  WorkInt r, s;
  if (!pk::detail::decode_pair(signature, signatureLen, r, s)) return 0;
  if (!pk::detail::in_scalar_range(r, &key->q) || !pk::detail::in_scalar_range(s, &key->q))
    return 0;

  WorkInt m, w, u1, u2, v;
  const bool done =
      digest_value(m, digest, digestLen, &key->q) && MP_ModInverse(w, s, &key->q) != 0 &&
      MP_ModMul(u1, m, w, &key->q) != 0 && MP_ModMul(u2, r, w, &key->q) != 0 &&
      MP_ModExpPublicJoint(v, &key->g, u1, &key->y, u2, &key->p) != 0 && MP_Mod(v, v, &key->q) != 0;
  return done && MP_Compare(v, r) == 0 ? 1 : 0;
}
