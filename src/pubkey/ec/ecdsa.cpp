// ECDSA key pairs, signing and verification.
#include "pubkey/ec/ecdsa.h"
#include "pubkey/common/signing_internal.h"
#include "pubkey/ec/ec_curves_internal.h"

#include <array>

#include "cipher/digest/sha1.h"
#include "plat/secure.h"
#include "pubkey/ec/ec_scheme_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/prime/random_int.h"
#include "pubkey/prime/random_range_internal.h"

using ec::detail::CurveSpec;
using ec::detail::PointBytes;
using mp::detail::OddModulus;
using mp::detail::WorkInt;
using Value = OddModulus::Value;

namespace {

// e = SHA-1(message) as an integer: below every curve order, so taken whole.
bool message_value(const EC_OCTETS* message, MP_INT* e) {
  std::array<uint8_t, SHA1_DIGEST_SIZE> h;
  // The empty first argument is the prefix hashed ahead of the message; ECDSA has none.
  ec::detail::digest_message<SHA1_CTX, SHA1_Init, SHA1_Update, SHA1_Final>({}, message, h.data());
  return MP_FromOctets(e, h.data(), static_cast<int32_t>(h.size())) != 0;
}

// One draw of k. 0 with r and s written (either may be zero), or the code
// of a failed scalar multiplication (-4 for anything else refused). k, its
// inverse and d stay at n's width from the draw on.
int sign_once(const CurveSpec& curve, OddModulus& zn, const MP_INT* n, const Value& d,
              const Value& e, MP_INT* r, MP_INT* s) {
  // Each draw has its own buffer for k, wiped on every way out, including the failures below.
  std::array<uint32_t, ec::detail::kScalarWords> k{};
  plat::WipeOnExit wipe(k.data(), sizeof(k));
  PointBytes R;
  // The null point selects the generator, so R = k G.
  if (!prime::detail::random_below(k.data(), ec::detail::kScalarWords, n) ||
      ec::detail::multiply(curve, k.data(), nullptr, R) != 0) {
    return -4;
  }
  // r = x(R) mod n, made at n's width too: it is public, but only once it
  // is written out.
  std::array<uint32_t, ec::detail::kScalarWords> x{};
  // The coordinate is converted at the curve's full width and may exceed n, so r is taken from its
  // residue in zn and not from these words.
  ec::detail::be_to_words({R.x(), curve.coordinate_bytes()}, x);
  Value kv, kInv, rv, t, sv;
  zn.load_words(kv, k.data(), ec::detail::kScalarWords);
  zn.load_words(rv, x.data(), ec::detail::kScalarWords);
  // r is written before s is known, so after a -4 it may hold a value without a matching s.
  if (zn.invert(kInv, kv) == 0 || !zn.store(r, rv)) return -4;
  // s = k^-1 (e + d r) mod n. With n = 11, k = 3, d = 4, e = 5 and r = 2: the inverse is 4, t = 8
  // + 5 = 2, and s = 4 * 2 = 8.
  zn.mul(t, d, rv);
  zn.add(t, t, e);
  zn.mul(sv, kInv, t);
  return zn.store(s, sv) ? 0 : -4;
}

}  // namespace

int ECDSA_GenerateKeyPair(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* privateKey,
                          EC_OCTETS* publicKey) {
  const CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr || !ec::detail::outputs_given(params, privateKey, publicKey)) return -1;
  // Holds the private value as octets until it is loaded into d; the guard wipes it on failure as
  // well as on success.
  std::array<uint8_t, EC_MAX_SCALAR_OCTETS> scalar{};
  plat::WipeOnExit wipe(scalar.data(), scalar.size());
  uint8_t length = 0;
  WorkInt d;
  if (FIPS186_GenerateX(curve, scalar.data(), &length, c->order.data(),
                        static_cast<uint8_t>(c->order.size())) != 1 ||
      MP_FromOctets(d, scalar.data(), length) == 0) {
    return -1;
  }
  // The first d is the private key to write out, the second the scalar that makes the public
  // point. They coincide here, while EC-KCDSA passes x and its inverse.
  return ec::detail::finish_key_pair(*c, d, d, privateKey, publicKey);
}

int ECDSA_Sign(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
               EC_OCTETS* signature, const EC_OCTETS* privateKey) {
  const CurveSpec* c = nullptr;
  WorkInt d, n, e, r, s;
  if (const int rc =
          ec::detail::signer_inputs(curve, params, message, signature, privateKey, c, d, n);
      rc != 0) {
    return rc;
  }
  if (!message_value(message, e)) return -1;
  // The modulus, d and e are prepared once, because a redraw changes only k and what follows from
  // it.
  OddModulus zn(n);
  Value dv, ev;
  if (!zn.ok() || !zn.load(dv, d, zn.words()) || !zn.load(ev, e, zn.words())) return -4;
  // The second callback accepts a draw. With r = 0 the private key would drop out of s, and s = 0
  // has no inverse for the verifier, so either calls for a new k.
  if (const int rc =
          ec::detail::draw_signature([&] { return sign_once(*c, zn, n, dv, ev, r, s); },
                                     [&] { return MP_BitLength(r) != 0 && MP_BitLength(s) != 0; });
      rc != 0) {
    return rc;
  }
  // DER integers vary in length with their values, so Length comes from the encoder and is not a
  // constant.
  signature->Length = static_cast<uint32_t>(pk::detail::encode_pair(r, s, signature->Data));
  return 0;
}

int ECDSA_Verify(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                 const EC_OCTETS* signature, const EC_OCTETS* publicKey) {
  const CurveSpec* c = nullptr;
  PointBytes q;
  WorkInt n, r, s;
  // The key is checked before the signature, so when both are unusable the caller gets the key's
  // code and not 2.
  if (const int rc = ec::detail::verifier_inputs(curve, params, message, publicKey, c, q, n);
      rc != 0)
    return rc;
  // A missing signature counts as malformed, not as a missing argument. The length is bounded
  // before it is narrowed to int32_t, and r and s are range-checked only once decoding has filled
  // them.
  if (signature == nullptr || signature->Data == nullptr ||
      signature->Length > ECDSA_MAX_SIGNATURE_OCTETS ||
      !pk::detail::decode_pair(signature->Data, static_cast<int32_t>(signature->Length), r, s) ||
      !pk::detail::in_scalar_range(r, n) || !pk::detail::in_scalar_range(s, n)) {
    return 2;
  }
  WorkInt e, w, u1, u2, v;
  // w = s^-1, so u1 G + u2 Q = s^-1 (e + d r) G = k G. In the numbers used for signing, w = 7, u1
  // = 2 and u2 = 3, and 2 + 3 * 4 = 14 = 3 mod 11, the k drawn.
  if (!message_value(message, e) || MP_ModInverse(w, s, n) == 0 || MP_ModMul(u1, e, w, n) == 0 ||
      MP_ModMul(u2, r, w, n) == 0) {
    return 0;
  }
  EC_POINT sum{};
  if (ec::detail::combine(*c, u1, u2, &q.octets, sum) != 0) return -4;
  // The signer reduced x(R) modulo n, so the x found here needs the same reduction before the
  // comparison: with n = 11 an x of 13 matches r = 2. A sum without a usable x makes the signature
  // invalid.
  if (!ec::detail::x_value(*c, sum, v) || MP_Mod(v, v, n) == 0) return 0;
  return MP_Compare(v, r) == 0 ? 1 : 0;
}
