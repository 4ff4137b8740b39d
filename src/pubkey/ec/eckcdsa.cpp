// EC-KCDSA key pairs, signing and verification.
#include "pubkey/ec/eckcdsa.h"
#include "pubkey/common/signing_internal.h"
#include "pubkey/ec/ec_curves_internal.h"

#include <algorithm>
#include <array>

#include "cipher/digest/has160.h"
#include "plat/secure.h"
#include "pubkey/ec/ec2.h"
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

using Hash = std::array<uint8_t, HAS160_DIGEST_SIZE>;

// 64 octets is one input block of HAS-160, so z fills exactly one block whatever the width of the
// coordinates.
constexpr std::size_t kZBlock = 64;
// The DER framing is constant because both fields have fixed widths: a SEQUENCE of 0x2D = 45
// octets, made of 2 + 20 for r and 2 + 21 for s. Signing copies these octets and verification
// compares against them.
constexpr std::array<uint8_t, 4> kHeader = {0x30, 0x2D, 0x04, HAS160_DIGEST_SIZE};
constexpr std::array<uint8_t, 2> kSHeader = {0x04, EC_MAX_SCALAR_OCTETS};
// r starts at octet 4 and s at 4 + 20 + 2 = 26, so the signature ends at octet 47.
constexpr std::size_t kROffset = kHeader.size();
constexpr std::size_t kSOffset = kROffset + HAS160_DIGEST_SIZE + kSHeader.size();

// H = HAS-160(z || message), z = X || Y of the public key in a zeroed
// 64-byte block.
void message_hash(const PointBytes& q, const EC_OCTETS* message, uint8_t* h) {
  std::array<uint8_t, kZBlock> z{};
  const std::span<const uint8_t> xy = q.coordinates();
  // The count is capped at the block size, and octets past the coordinates stay zero: with
  // 20-octet coordinates, 40 octets of X || Y are followed by 24 zeros.
  std::copy_n(xy.begin(), std::min(xy.size(), z.size()), z.begin());
  ec::detail::digest_message<HAS160_CTX, HAS160_Init, HAS160_Update, HAS160_Final>(z, message, h);
}

// r = HAS-160 of an x-coordinate at the curve's full width.
void witness(const CurveSpec& curve, const uint8_t* x, uint8_t* r) {
  // Leading zero octets of x are hashed too, so signer and verifier must both supply the same
  // fixed width.
  HAS160_Digest(r, x, static_cast<uint32_t>(curve.coordinate_bytes()));
}

// e = (r xor H) mod n.
bool challenge(const uint8_t* r, const uint8_t* h, const MP_INT* n, MP_INT* e) {
  // Signer and verifier both derive e here, from the 20 octets of r as they stand in the signature
  // and not from a reduced integer.
  Hash mixed;
  std::transform(r, r + mixed.size(), h, mixed.begin(), [](uint8_t a, uint8_t b) { return a ^ b; });
  return MP_FromOctets(e, mixed.data(), static_cast<int32_t>(mixed.size())) != 0 &&
         MP_Mod(e, e, n) != 0;
}

// One draw of k. 0 with r and s written (s may be zero), else -4. k and x
// stay at n's width from the draw on.
int sign_once(const CurveSpec& curve, OddModulus& zn, const MP_INT* n, const Value& x,
              const uint8_t* h, uint8_t* r, MP_INT* s) {
  // As in any scheme of this kind, k must be fresh for each draw; the guard wipes it on every
  // return.
  std::array<uint32_t, ec::detail::kScalarWords> k{};
  plat::WipeOnExit wipe(k.data(), sizeof(k));
  WorkInt e;
  PointBytes R;
  if (!prime::detail::random_below(k.data(), ec::detail::kScalarWords, n) ||
      ec::detail::multiply(curve, k.data(), nullptr, R) != 0) {
    return -4;
  }
  // r is a digest of x(R), so it needs no reduction modulo n and no test for zero.
  witness(curve, R.x(), r);
  Value kv, ev, d, sv;
  zn.load_words(kv, k.data(), ec::detail::kScalarWords);
  if (!challenge(r, h, n, e) || !zn.load(ev, e, zn.words())) return -4;
  // s = x (k - e) mod n, with no inverse of k. For n = 11, x = 4, k = 3 and e = 5: d = -2 = 9 and
  // s = 36 = 3.
  zn.sub(d, kv, ev);
  zn.mul(sv, x, d);
  return zn.store(s, sv) ? 0 : -4;
}

// The signer's public key: the one given, when it is usable, else
// (x^-1 mod n) G. 0, -1 for an unusable key, -4 for a failed
// multiplication.
int signer_key(const CurveSpec& curve, const EC_PARAMS* params, const EC_OCTETS* given,
               const MP_INT* x, const MP_INT* n, PointBytes& q) {
  // An empty key counts as absent, so the caller may pass either null or Length 0 to have it
  // derived.
  if (given != nullptr && given->Length != 0)
    return ec::detail::read_public_key(curve, params, given, q) ? 0 : -1;
  // The public key of this scheme is x^-1 G, not x G, so deriving it takes an inversion and a
  // further scalar multiplication.
  WorkInt xInv;
  if (MP_ModInverse(xInv, x, n) == 0) return -1;
  return ec::detail::multiply(curve, xInv, nullptr, q) == 0 ? 0 : -4;
}

// Writes exactly 47 octets to out, which must have room for them.
void write_signature(const uint8_t* r, const MP_INT* s, uint8_t* out) {
  uint8_t* p = std::copy(kHeader.begin(), kHeader.end(), out);
  p = std::copy_n(r, HAS160_DIGEST_SIZE, p);
  p = std::copy(kSHeader.begin(), kSHeader.end(), p);
  // s is right-aligned in its 21-octet field: a 160-bit s takes 20 octets behind one zero. Since s
  // < n, the padding count can't go negative.
  const int32_t sLength = (MP_BitLength(s) + 7) / 8;
  p = std::fill_n(p, EC_MAX_SCALAR_OCTETS - sLength, 0);
  MP_ToOctets(p, s);
}

// Checks the framing only. The length is compared before the headers are read, so no octet past
// the end is touched; the range of s is left to the caller.
bool signature_form(const EC_OCTETS* signature) {
  return signature != nullptr && signature->Data != nullptr &&
         signature->Length == ECKCDSA_SIGNATURE_OCTETS &&
         std::equal(kHeader.begin(), kHeader.end(), signature->Data) &&
         std::equal(kSHeader.begin(), kSHeader.end(), signature->Data + kSOffset - kSHeader.size());
}

}  // namespace

int ECKCDSA_GenerateKeyPair(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* privateKey,
                            EC_OCTETS* publicKey) {
  const CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr || !ec::detail::outputs_given(params, privateKey, publicKey)) return -1;
  std::array<uint8_t, EC_MAX_SCALAR_OCTETS> scalar{};
  plat::WipeOnExit wipe(scalar.data(), scalar.size());
  uint8_t length = 0;
  WorkInt x, xInv, n;
  // n is needed as an integer for the inversion below, besides the octet form that the generator
  // takes.
  ec::detail::load_order(*c, n);
  if (ECKCDSA_GeneratePrivateValue(curve, scalar.data(), &length, nullptr, 0, c->order.data(),
                                   static_cast<uint8_t>(c->order.size())) != 1 ||
      MP_FromOctets(x, scalar.data(), length) == 0 || MP_ModInverse(xInv, x, n) == 0) {
    return -1;
  }
  // x is written out as the private key, while its inverse is the scalar that makes the public
  // point.
  return ec::detail::finish_key_pair(*c, x, xInv, privateKey, publicKey);
}

int ECKCDSA_Sign(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                 EC_OCTETS* signature, const EC_OCTETS* privateKey, const EC_OCTETS* publicKey) {
  const CurveSpec* c = nullptr;
  WorkInt x, n, s;
  if (const int rc =
          ec::detail::signer_inputs(curve, params, message, signature, privateKey, c, x, n);
      rc != 0) {
    return rc;
  }
  // q enters the signature only through the message hash, so it must be the key the verifier will
  // use, or the two hashes differ.
  PointBytes q;
  if (const int rc = signer_key(*c, params, publicKey, x, n, q); rc != 0) return rc;
  Hash h, r;
  // The hash depends on the key and the message but not on k, so it is made once and shared by all
  // draws.
  message_hash(q, message, h.data());
  OddModulus zn(n);
  Value xv;
  if (!zn.ok() || !zn.load(xv, x, zn.words())) return -4;
  // Only s is tested: it is zero when k and e are equal modulo n, and a new k then gives a new r
  // as well.
  if (const int rc = ec::detail::draw_signature(
          [&] { return sign_once(*c, zn, n, xv, h.data(), r.data(), s); },
          [&] { return MP_BitLength(s) != 0; });
      rc != 0) {
    return rc;
  }
  // The caller's buffer is filled only after a draw has been accepted; the earlier returns here
  // leave Length alone.
  write_signature(r.data(), s, signature->Data);
  signature->Length = ECKCDSA_SIGNATURE_OCTETS;
  return 0;
}

int ECKCDSA_Verify(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                   const EC_OCTETS* signature, const EC_OCTETS* publicKey) {
  const CurveSpec* c = nullptr;
  PointBytes q;
  WorkInt n, s, e;
  if (const int rc = ec::detail::verifier_inputs(curve, params, message, publicKey, c, q, n);
      rc != 0)
    return rc;
  // The framing test comes first because the fixed offset of s means nothing without it. A zero s
  // or one of n or more is malformed, so it gives 2 and not 0.
  if (!signature_form(signature) ||
      MP_FromOctets(s, signature->Data + kSOffset, EC_MAX_SCALAR_OCTETS) == 0 ||
      !pk::detail::in_scalar_range(s, n)) {
    return 2;
  }
  // Points into the caller's buffer, where the form check has shown all 20 octets to be present.
  const uint8_t* r = signature->Data + kROffset;
  Hash h, expected;
  message_hash(q, message, h.data());
  if (!challenge(r, h.data(), n, e)) return 0;
  EC_POINT w{};
  // With Q = x^-1 G, e G + s Q = e G + (k - e) G = k G. In the numbers used for signing, x^-1 = 3
  // and 5 + 3 * 3 = 14 = 3 mod 11, the k drawn.
  if (ec::detail::combine(*c, e, s, &q.octets, w) != 0) return -4;
  // The point at infinity has no x-coordinate to hash, so it is turned away before the words of w
  // are used.
  if (EC2_IsInfinity(&w) != 0) return 0;
  std::array<uint8_t, EC_MAX_SCALAR_OCTETS> xw{};
  // The words become big-endian octets at the coordinate width, the form in which the signer
  // hashed x(R); another width would change the digest.
  ec::detail::words_to_be(w.x, std::span<uint8_t>(xw.data(), c->coordinate_bytes()));
  witness(*c, xw.data(), expected.data());
  // The digests are compared as octets, since r was never reduced modulo n.
  return std::equal(expected.begin(), expected.end(), r) ? 1 : 0;
}
