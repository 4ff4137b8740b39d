// Curve-id dispatch: the constant-time multiplication of secret scalars for
// every curve, and the fast paths for public ones.
#include "pubkey/ec/ec_multiply.h"

#include "plat/secure.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec2_core_internal.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_multiply_internal.h"
#include "pubkey/ec/ec_secret_scalar_internal.h"
#include "pubkey/ec/ec_tnaf.h"
#include "pubkey/ec/ecp.h"
#include "pubkey/ec/ecp_internal.h"

namespace {

// Decodes a point of the curve; false for anything else.
bool load_point(const ec::detail::CurveSpec& c, const EC_OCTETS* in, EC_POINT& p) {
  return EC_DecodePoint(c.id, in, &p) == 1 && ec::detail::valid_point(c, p);
}

}  // namespace

namespace ec::detail {

bool valid_point(const CurveSpec& curve, const EC_POINT& p) {
  if (EC2_IsInfinity(&p) != 0) return true;
  const EC_COEFFS k = coefficients(curve);
  if (!curve.binary()) return prime_on_curve(p, k);
  bool on = false;
  with_field(curve.selector, [&](auto f) {
    using F = decltype(f);
    on = BinaryCurve<F>(k).on_curve(affine_of<F>(p));
  });
  return on;
}

bool multiply_secret(const CurveSpec& curve, const EC_POINT& p, const uint32_t* k, EC_POINT& r) {
  const SecretDigits digits(k, group_order(curve));
  const EC_COEFFS coeffs = coefficients(curve);
  if (!curve.binary()) return prime_multiply_secret(p, digits, r, coeffs) == 1;
  return with_field(curve.selector, [&](auto f) {
    using F = decltype(f);
    r = point_of<F>(multiply_secret(BinaryCurve<F>(coeffs), affine_of<F>(p), digits));
  });
}

bool multiply_public(const CurveSpec& curve, const EC_POINT& p, const uint32_t* k, EC_POINT& r) {
  const EC_COEFFS coeffs = coefficients(curve);
  if (curve.id == EC_SECT163K1) return EC2_MultiplyKoblitz(curve.selector, &p, k, &r, &coeffs) == 1;
  if (curve.binary()) return EC2_Multiply(curve.selector, &p, k, &r, &coeffs) == 1;
  return ECP_Multiply(0, &p, k, &r, &coeffs) == 1;
}

}  // namespace ec::detail

int EC_ScalarMultiply(EC_CURVE_ID curve, int, const EC_PARAMS*, const EC_OCTETS* scalar,
                      const EC_OCTETS* point, EC_OCTETS* result) {
  const ec::detail::CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -2;
  uint32_t k[6] = {};
  plat::WipeOnExit wipe(k, sizeof(k));
  if (scalar != nullptr && scalar->Length != 0 && EC_OctetsToWords(1, scalar, k) < 0) return -1;
  EC_POINT p;
  if (!load_point(*c, point, p)) return -3;
  EC_POINT r;
  ec::detail::multiply_secret(*c, p, k, r);
  EC_EncodePoint(curve, 1, &r, result);
  return 0;
}

int EC_DoublePoint(EC_CURVE_ID curve, uint32_t, const EC_PARAMS*, const EC_OCTETS* point,
                   EC_OCTETS* result) {
  const ec::detail::CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -2;
  EC_POINT p;
  if (!load_point(*c, point, p)) return -3;
  const EC_COEFFS coeffs = ec::detail::coefficients(*c);
  EC_POINT r;
  if (c->binary()) {
    EC2_Double(c->selector, &p, &r, &coeffs);
  } else {
    ECP_Double(&p, &r, &coeffs);
  }
  EC_EncodePoint(curve, 1, &r, result);
  return 1;
}
