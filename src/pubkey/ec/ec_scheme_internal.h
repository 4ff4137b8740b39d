// What ECDSA, EC-KCDSA and the elliptic-curve encryption share: the
// private-key form, multiplications by scalars held as MP_INT, public keys
// from outside, and the checks of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pubkey/common/signing_internal.h"
#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_keys.h"
#include "pubkey/mp/mp_int.h"

namespace ec::detail {

// The curve order n.
void load_order(const CurveSpec& curve, MP_INT* n);

// The private scalar of a key 02 || L || scalar, as an integer in
// [1, n - 1]. False (d unchanged) for a key shorter than its length byte
// says, a length of 0 or above EC_MAX_SCALAR_OCTETS, or a scalar outside
// that range. The 02 is not looked at.
bool read_private_key(const CurveSpec& curve, const EC_OCTETS* key, MP_INT* d);
// Writes 02, the octet count, then d as minimal big-endian octets into
// out->Data (room for 2 + EC_MAX_SCALAR_OCTETS) and sets Length.
void write_private_key(const MP_INT* d, EC_OCTETS* out);

// An encoded point on the stack.
struct PointBytes {
  uint8_t bytes[EC_MAX_POINT_OCTETS];
  EC_OCTETS octets{0, bytes};

  PointBytes() = default;
  PointBytes(const PointBytes&) = delete;
  PointBytes& operator=(const PointBytes&) = delete;
  // X, the coordinate's width of bytes after the 04.
  const uint8_t* x() const { return bytes + 1; }
  // X || Y.
  std::span<const uint8_t> coordinates() const { return {bytes + 1, octets.Length - 1}; }
};

// Words of a scalar: every curve order is below 2^192.
inline constexpr std::size_t kScalarWords = 6;

// out = k P (k G when P is null) for a secret k (a private key, a nonce,
// an ephemeral key) through EC_ScalarMultiply, whose result code it
// returns (0 on success). k goes there at the full six words, read from
// k's record by masks: -1 for a k beyond them.
int multiply(const CurveSpec& curve, const MP_INT* k, const EC_OCTETS* p, PointBytes& out);
// The same for k as six little-endian words.
int multiply(const CurveSpec& curve, const uint32_t* k, const EC_OCTETS* p, PointBytes& out);
// sum = a G + b Q for the public scalars of a verification, on the curve's
// fast path. 0, or -1 for a scalar beyond six words, -3 for a Q that does
// not decode to a point of the curve.
int combine(const CurveSpec& curve, const MP_INT* a, const MP_INT* b, const EC_OCTETS* q,
            EC_POINT& sum);
// v = x(p) as an integer; false for O.
bool x_value(const CurveSpec& curve, const EC_POINT& p, MP_INT* v);

// A public key from outside: 04, 02 or 03 first, decoded by
// EC_DecodePublicKey and valid by EC_ValidatePublicKey. False for any
// other key.
bool read_public_key(const CurveSpec& curve, const EC_PARAMS* params, const EC_OCTETS* in,
                     PointBytes& out);

// Whether a point of the curve is of the base point's order n (O
// excepted). With the cofactor 2 of the binary curves these are the points
// that are twice another, told by the trace of x; on secp160r1 (cofactor 1)
// every point.
bool in_base_subgroup(const CurveSpec& curve, const EC_POINT& p);

// A message record with its bytes (none needed when empty).
bool message_given(const EC_OCTETS* message);
// Parameters and both key outputs with their Data.
bool outputs_given(const EC_PARAMS* params, const EC_OCTETS* privateKey,
                   const EC_OCTETS* publicKey);

// Writes the private key of d and the public key (q G). 0, or -1 when the
// multiplication fails.
int finish_key_pair(const CurveSpec& curve, const MP_INT* d, const MP_INT* q, EC_OCTETS* privateKey,
                    EC_OCTETS* publicKey);

// The curve, the private scalar and the order of a signing. 0; -4 for an
// unknown curve; -1 for missing parameters, message or signature output,
// or a private key that read_private_key refuses.
int signer_inputs(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                  const EC_OCTETS* signature, const EC_OCTETS* privateKey, const CurveSpec*& c,
                  MP_INT* d, MP_INT* n);
// The curve, the public key and the order of a verification. 0; -4 for
// an unknown curve; -1 for missing parameters or message, or a public key
// that read_public_key refuses.
int verifier_inputs(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                    const EC_OCTETS* publicKey, const CurveSpec*& c, PointBytes& q, MP_INT* n);

// Runs draw() (0, or a failure code) until accepted() holds, as
// pk::detail::draw_until. 0 once accepted, else the failure code (-4 when
// the draws ran out).
template <class Draw, class Accept>
int draw_signature(Draw draw, Accept accepted) {
  int rc = 0;
  if (pk::detail::draw_until([&] { return (rc = draw()) == 0; }, accepted)) return 0;
  return rc != 0 ? rc : -4;
}

// H(prefix || message) with a digest of the cipher library's direct
// functions.
template <class Ctx, auto Init, auto Update, auto Final>
void digest_message(std::span<const uint8_t> prefix, const EC_OCTETS* message, uint8_t* out) {
  Ctx ctx;
  Init(&ctx);
  if (!prefix.empty()) Update(&ctx, prefix.data(), static_cast<uint32_t>(prefix.size()));
  if (message->Length != 0) Update(&ctx, message->Data, message->Length);
  Final(&ctx, out);
}

}  // namespace ec::detail
