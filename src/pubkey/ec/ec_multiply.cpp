// Curve-id dispatch: the constant-time multiplication of secret scalars for
// every curve, and the fast paths for public ones.
#include "pubkey/ec/ec_multiply.h"

#include <array>
#include <cstring>
#include <mutex>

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
  // Decoding checks only form and range, so the curve equation is tested as well. The point at
  // infinity passes both.
  return EC_DecodePoint(c.id, in, &p) == 1 && ec::detail::valid_point(c, p);
}

}  // namespace

namespace ec::detail {

namespace {

// The secret tables of the binary curves' base points, each made once on
// first use: kG is what signing, key generation and encryption compute.
template <class F>
const SecretTable& base_table(const CurveSpec& curve) {
  // Each field type F has its own pair of arrays, indexed by the curve's place in the table.
  static std::array<std::once_flag, kCurveCount> made;
  static std::array<SecretTable, kCurveCount> tables;
  const std::size_t i = curve_index(curve);
  // Concurrent first callers wait until the table is complete. Afterwards it is only read, so the
  // returned reference needs no lock and stays valid for the life of the program.
  std::call_once(made[i], [&] {
    tables[i] = secret_table(BinaryCurve<F>(coefficients(curve)), affine_of<F>(base_point(curve)));
  });
  return tables[i];
}

}  // namespace

bool valid_point(const CurveSpec& curve, const EC_POINT& p) {
  // Infinity is held as zero coordinates, which do not satisfy the equation of a curve with
  // nonzero b, so it is accepted before the test.
  if (EC2_IsInfinity(&p) != 0) return true;
  const EC_COEFFS k = coefficients(curve);
  if (!curve.binary()) return prime_on_curve(p, k);
  // Stays false unless the lambda runs and finds the point on the curve.
  bool on = false;
  with_field(curve.selector, [&](auto f) {
    using F = decltype(f);
    on = BinaryCurve<F>(k).on_curve(affine_of<F>(p));
  });
  return on;
}

bool multiply_secret(const CurveSpec& curve, const EC_POINT& p, const uint32_t* k, EC_POINT& r) {
  // The digits are derived from k and the group order once, and serve whichever branch follows.
  const SecretDigits digits(k, group_order(curve));
  const EC_COEFFS coeffs = coefficients(curve);
  const EC_POINT g = base_point(curve);
  // Whole structs are compared, so this relies on the words above a coordinate being zero in both
  // points. The branch depends on the point, not on the secret scalar.
  const bool base = std::memcmp(&p, &g, sizeof(p)) == 0;
  if (!curve.binary()) {
    return (base ? prime_multiply_base_secret(digits, r)
                 : prime_multiply_secret(p, digits, r, coeffs)) == 1;
  }
  return with_field(curve.selector, [&](auto f) {
    using F = decltype(f);
    const BinaryCurve<F> c(coeffs);
    // These calls go to the overloads that take a BinaryCurve, not back into this function. The
    // base point uses its stored table; any other point is passed as it is.
    r = point_of<F>(base ? multiply_secret(c, base_table<F>(curve), digits)
                         : multiply_secret(c, affine_of<F>(p), digits));
  });
}

// Meant for scalars that may be known, such as those of a signature check; a secret scalar belongs
// in multiply_secret.
bool multiply_public(const CurveSpec& curve, const EC_POINT& p, const uint32_t* k, EC_POINT& r) {
  const EC_COEFFS coeffs = coefficients(curve);
  // sect163k1 is a Koblitz curve, where the cheap Frobenius map can take the place of doublings,
  // so it has its own routine and is tested before the general binary case.
  if (curve.id == EC_SECT163K1) return EC2_MultiplyKoblitz(curve.selector, &p, k, &r, &coeffs) == 1;
  if (curve.binary()) return EC2_Multiply(curve.selector, &p, k, &r, &coeffs) == 1;
  return ECP_Multiply(0, &p, k, &r, &coeffs) == 1;
}

namespace {

// The tau-adic window table of a point, through EC2_BuildTauTable.
template <class F>
WindowPoints tau_points(const CurveSpec& curve, const EC_POINT& p, const EC_COEFFS& coeffs) {
  EC_WINDOW_TABLE slots;
  EC2_BuildTauTable(curve.selector, &p, &coeffs, &slots);
  WindowPoints t;
  // Converts each slot to the affine type of the field F, which the walk below works on.
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = affine_of<F>(slots.slot[i]);
  return t;
}

// aP + bQ on a binary curve: on sect163k1, for points of the base point's
// subgroup, the tau-adic forms of a and b walked together; else their
// non-adjacent forms.
template <class F>
bool binary_combine(const CurveSpec& curve, const EC_POINT& p, const uint32_t* a, const EC_POINT& q,
                    const uint32_t* b, EC_POINT& r) {
  const EC_COEFFS coeffs = coefficients(curve);
  const BinaryCurve<F> c(coeffs);
  const Affine pa = affine_of<F>(p);
  const Affine qa = affine_of<F>(q);
  // A reduced tau-adic form stands for its integer only on points of the order-n subgroup. If
  // either point lies outside it, both terms take the general path below.
  if (curve.id == EC_SECT163K1 && c.halvable(pa) && c.halvable(qa)) {
    EC_NAF da, db;
    // A failed recoding returns before r is written.
    if (TAU_ComputeTNAF(a, &da) == 0 || TAU_ComputeTNAF(b, &db) == 0) return false;
    const WindowPoints tp = tau_points<F>(curve, p, coeffs);
    const WindowPoints tq = tau_points<F>(curve, q, coeffs);
    // The terms hold pointers to the digits and tables above, so those locals must outlive the
    // walk.
    const std::array<WalkTerm, 2> terms{{{&da, &tp}, {&db, &tq}}};
    r = point_of<F>(walk_public(c, std::span<const WalkTerm>(terms), tau4<F>));
    return true;
  }
  const ScalarNaf na(a);
  const ScalarNaf nb(b);
  // This is the overload for a BinaryCurve and recoded digits, not the function of the same name
  // below.
  r = point_of<F>(combine_public(c, pa, na.get(), qa, nb.get()));
  return true;
}

}  // namespace

bool combine_public(const CurveSpec& curve, const EC_POINT& p, const uint32_t* a, const EC_POINT& q,
                    const uint32_t* b, EC_POINT& r) {
  if (!curve.binary()) return prime_combine_public(p, a, q, b, r, coefficients(curve)) == 1;
  // Carries the result out of the lambda, and stays false if the lambda is not run.
  bool ok = false;
  with_field(curve.selector,
             [&](auto f) { ok = binary_combine<decltype(f)>(curve, p, a, q, b, r); });
  return ok;
}

}  // namespace ec::detail

int EC_ScalarMultiply(EC_CURVE_ID curve, int, const EC_PARAMS*, const EC_OCTETS* scalar,
                      const EC_OCTETS* point, EC_OCTETS* result) {
  const ec::detail::CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -2;
  uint32_t k[6] = {};
  plat::WipeOnExit wipe(k, sizeof(k));
  // A null or empty scalar leaves k at zero. Mode 1 fills all six words whatever the scalar's
  // length; more than 24 bytes, or a null Data with a nonzero length, gives -1.
  if (scalar != nullptr && scalar->Length != 0 && EC_OctetsToWords(1, scalar, k) < 0) return -1;
  EC_POINT p;
  // p needs no initial value: decoding writes it in full, and a failure returns before it is read.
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
  // The point is public input to a plain doubling, with no scalar involved, so the ordinary curve
  // routines serve here.
  if (c->binary()) {
    EC2_Double(c->selector, &p, &r, &coeffs);
  } else {
    ECP_Double(&p, &r, &coeffs);
  }
  EC_EncodePoint(curve, 1, &r, result);
  // Success is 1 here but 0 in EC_ScalarMultiply, so the two results cannot be tested alike.
  return 1;
}
