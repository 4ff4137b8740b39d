// The hash-value form of KCDSA signatures, behind the crypto service
// layer's signature slots: SEQUENCE {INTEGER r, INTEGER s}, r from HAS-160.
#include <array>

#include "pubkey/common/signing_internal.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_internal.h"

using kcdsa::detail::Witness;
using mp::detail::WorkInt;

namespace {

constexpr int32_t kHas160Octets = 20;
// r is cut to the hash value's length, so a forgery needs only to match
// that many octets of a hash: with fewer than 16 it would be within reach
// (a 1-octet r matches 1 time in 256). The service layer passes whole
// digests.
constexpr int32_t kMinHashOctets = 16;

// r and e are as long as the hash value, which HAS-160 must cover.
bool hash_fits(const uint8_t* hash, int32_t hashLen, const MP_INT* q) {
  return hash != nullptr && hashLen >= kMinHashOctets && hashLen <= kHas160Octets &&
         hashLen <= dsa::detail::octets_of(q);
}

Witness witness_for(int32_t hashLen) {
  return Witness{PK_HASH_HAS160, hashLen, kcdsa::detail::Form::kWordPadded};
}

bool prime_to_p_minus_1(const MP_INT* s, const MP_INT* p) {
  WorkInt pm1, g;
  return MP_SubWord(pm1, p, 1) != 0 && MP_Gcd(g, pm1, s) != 0 && MP_BitLength(g) == 1;
}

}  // namespace

int KCDSA_CspSignDigest(const uint8_t* hash, int32_t hashLen, uint8_t* signature,
                        int32_t* signatureLen, const KCDSA_KEY* key) {
  if (key == nullptr || signature == nullptr || signatureLen == nullptr ||
      !dsa::detail::can_sign(&key->x, &key->p, &key->q, &key->g) ||
      !hash_fits(hash, hashLen, &key->q)) {
    return 0;
  }
  std::array<uint8_t, kHas160Octets> r;
  WorkInt rValue, s;
  dsa::detail::Signer signer(&key->x, &key->q);
  if (!signer.ok()) return 0;
  if (!pk::detail::draw_until(
          [&] {
            return kcdsa::detail::sign_once(witness_for(hashLen), hash, key, signer, r.data(), s);
          },
          [&] { return prime_to_p_minus_1(s, &key->p); }) ||
      MP_FromOctets(rValue, r.data(), hashLen) == 0) {
    return 0;
  }
  *signatureLen = pk::detail::encode_pair(rValue, s, signature);
  return 1;
}

int KCDSA_CspVerifyDigest(const uint8_t* hash, int32_t hashLen, const uint8_t* signature,
                          int32_t signatureLen, const KCDSA_KEY* key) {
  if (key == nullptr || !dsa::detail::can_verify(&key->y, &key->p, &key->q, &key->g) ||
      !hash_fits(hash, hashLen, &key->q)) {
    return 0;
  }
  WorkInt rValue, s;
  if (!pk::detail::decode_pair(signature, signatureLen, rValue, s)) return 0;
  if (rValue.get()->sign != 0 || MP_BitLength(rValue) > 8 * hashLen ||
      !pk::detail::in_scalar_range(s, &key->q)) {
    return 0;
  }
  // r as the hash value's length of octets, zeros in front.
  std::array<uint8_t, kHas160Octets> r{};
  const int32_t n = dsa::detail::octets_of(rValue);
  MP_ToOctets(r.data() + (hashLen - n), rValue);
  return kcdsa::detail::verify_equation(witness_for(hashLen), hash, r.data(), s, key) ? 1 : 0;
}
