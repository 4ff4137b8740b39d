// Public keys: reading the compressed forms, and the checks a key from
// outside passes before any arithmetic uses it.
#include "pubkey/ec/ec_keys.h"
#include "pubkey/ec/ec_curves_internal.h"

#include <algorithm>
#include <span>

#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec2_core_internal.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_multiply.h"
#include "pubkey/ec/ec_multiply_internal.h"
#include "pubkey/ec/ec_scheme_internal.h"
#include "pubkey/ec/ecp.h"

namespace {

using ec::detail::CurveSpec;

constexpr uint8_t kUncompressed = 0x04;
constexpr uint8_t kCompressedEven = 0x02;
constexpr uint8_t kCompressedOdd = 0x03;

// The curves whose compressed keys the library reads.
bool reads_compressed(EC_CURVE_ID curve) {
  // decode_compressed refuses a compressed key on any other curve before doing field arithmetic.
  return curve == EC_SECT163K1 || curve == EC_C2PNB163V1 || curve == EC_SECP160R1;
}

// y of the point with abscissa x and the compressed form's y bit.
bool decompress(const CurveSpec& curve, int ybit, const uint32_t* x, uint32_t* y) {
  // The selector picks the reduction polynomial of a binary curve; the prime curve's routine takes
  // none.
  const EC_COEFFS k = ec::detail::coefficients(curve);
  if (curve.binary()) return EC2_Decompress(curve.selector, ybit, x, y, &k) == 1;
  return ECP_Decompress(ybit, x, y, &k) == 1;
}

int decode_compressed(const CurveSpec& curve, std::span<const uint8_t> in, EC_OCTETS* out) {
  const std::size_t n = curve.coordinate_bytes();
  // An x outside the field would stand for its residue: a second encoding
  // of the same point.
  if (!reads_compressed(curve.id) || in.size() != 1 + n ||
      !ec::detail::in_field(curve, in.subspan(1)))
    return -1;
  EC_POINT p{};
  ec::detail::be_to_words(in.subspan(1), p.x);
  // 03 asks for y bit 1 and 02 for 0. An x with no point on the curve fails here, before out is
  // written.
  if (!decompress(curve, in[0] == kCompressedOdd ? 1 : 0, p.x, p.y)) return -1;
  EC_EncodePoint(curve.id, 1, &p, out);
  // 0 marks a key that was expanded, while a copied one gives 1; callers must accept both.
  return 0;
}

}  // namespace

int EC_DecodePublicKey(EC_CURVE_ID curve, const EC_PARAMS*, const EC_OCTETS* in, EC_OCTETS* out) {
  const std::span<const uint8_t> bytes = ec::detail::bytes_of(in);
  if (bytes.empty() || out == nullptr || out->Data == nullptr) return -1;
  if (bytes[0] == kUncompressed) {
    // Only the upper bound is enforced, to protect out->Data. Exact length, field range and curve
    // membership wait for EC_ValidatePublicKey.
    if (bytes.size() > EC_MAX_POINT_OCTETS) return -1;
    std::copy(bytes.begin(), bytes.end(), out->Data);
    out->Length = static_cast<uint32_t>(bytes.size());
    return 1;
  }
  const CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr || (bytes[0] != kCompressedEven && bytes[0] != kCompressedOdd)) return -1;
  return decode_compressed(*c, bytes, out);
}

int EC_ValidatePublicKey(EC_CURVE_ID curve, const EC_PARAMS*, const EC_OCTETS* publicKey) {
  const CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -5;
  EC_POINT p{};
  if (EC_DecodePoint(curve, publicKey, &p) != 1) return -2;
  // This must come before valid_point, which accepts the point at infinity.
  if (EC2_IsInfinity(&p) != 0) return -1;
  if (!ec::detail::valid_point(*c, p)) return -3;
  // The subgroup test comes last, on a finite point already known to lie on the curve.
  if (!ec::detail::in_base_subgroup(*c, p)) return -4;
  return 1;
}

namespace ec::detail {

bool read_public_key(const CurveSpec& curve, const EC_PARAMS* params, const EC_OCTETS* in,
                     PointBytes& out) {
  const std::span<const uint8_t> bytes = ec::detail::bytes_of(in);
  if (bytes.empty() ||
      (bytes[0] != kUncompressed && bytes[0] != kCompressedEven && bytes[0] != kCompressedOdd)) {
    return false;
  }
  const int decoded = EC_DecodePublicKey(curve.id, params, in, &out.octets);
  // Validation runs on the expanded form in out, so compressed and uncompressed keys pass the same
  // checks.
  return (decoded == 0 || decoded == 1) && EC_ValidatePublicKey(curve.id, params, &out.octets) == 1;
}

bool in_base_subgroup(const CurveSpec& curve, const EC_POINT& p) {
  // The prime curve has cofactor 1, so each of its points already belongs to the base point's
  // group.
  if (!curve.binary()) return true;
  // In a group of 2n points with n odd, the points of order dividing n are exactly the doubles, so
  // a halving test can stand in for computing n times p. The result stays false if the lambda is
  // not run.
  bool in = false;
  with_field(curve.selector, [&](auto f) {
    using F = decltype(f);
    in = BinaryCurve<F>(coefficients(curve)).halvable(affine_of<F>(p));
  });
  return in;
}

}  // namespace ec::detail
