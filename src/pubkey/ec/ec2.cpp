// The binary-curve interface over the projective arithmetic.
#include "pubkey/ec/ec2.h"

#include <algorithm>
#include <iterator>

#include "pubkey/ec/ec2_core_internal.h"
#include "pubkey/ec/ec_naf_internal.h"

using ec::detail::Affine;
using ec::detail::BinaryCurve;

namespace {

// Runs fn(curve, field) on the curve of the selector and coefficients;
// 1, or 0 for an unknown selector.
template <class Fn>
int on_curve_of(int selector, const EC_COEFFS* k, Fn&& fn) {
  // The lambda is generic, so its body is compiled once for each field type it is called with; f
  // matters only for its type F, which callers recover with decltype. When the selector is unknown
  // fn is not run, so outputs that callers write inside it stay as they were.
  const bool known = ec::detail::with_field(selector, [&](auto f) {
    using F = decltype(f);
    fn(BinaryCurve<F>(*k), f);
  });
  return known ? 1 : 0;
}

// Shared by the four EC2_Times functions, with the factor being 2^doublings. The doublings run
// projectively and need no inversion; only to_affine inverts. O needs no test: Z = 0 survives each
// doubling and comes out as (0, 0).
int times_pow2(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k, int doublings) {
  return on_curve_of(selector, k, [&](const auto& c, auto f) {
    using F = decltype(f);
    // q is a full copy of the input, taken before r is written, so r may be p.
    const ec::detail::Ld q = ec::detail::to_ld(ec::detail::affine_of<F>(*p));
    *r = ec::detail::point_of<F>(c.to_affine(ec::detail::times_pow2(c, q, doublings)));
  });
}

}  // namespace

int EC2_IsInfinity(const EC_POINT* p) {
  // Both coordinates have to be zero. x = 0 alone also fits the point of order 2, (0, sqrt(b)),
  // which is not O.
  const auto zero = [](uint32_t w) { return w == 0; };
  const bool x_zero = std::all_of(std::begin(p->x), std::end(p->x), zero);
  const bool y_zero = std::all_of(std::begin(p->y), std::end(p->y), zero);
  return x_zero && y_zero ? 1 : 0;
}

void EC_CopyPoint(const EC_POINT* source, EC_POINT* destination) { *destination = *source; }

void EC_SetInfinity(EC_POINT* p) { *p = {}; }

int EC2_Add(int selector, const EC_POINT* p, const EC_POINT* q, EC_POINT* r, const EC_COEFFS* k) {
  return on_curve_of(selector, k, [&](const auto& c, auto f) {
    using F = decltype(f);
    *r = ec::detail::point_of<F>(c.add(ec::detail::affine_of<F>(*p), ec::detail::affine_of<F>(*q)));
  });
}

int EC2_Double(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k) {
  return on_curve_of(selector, k, [&](const auto& c, auto f) {
    using F = decltype(f);
    *r = ec::detail::point_of<F>(c.dbl(ec::detail::affine_of<F>(*p)));
  });
}

// Adds the negative (x, x + y) of q. For p = q the sum meets equal abscissas and gives O, also at
// x = 0, where the point is its own negative.
int EC2_Subtract(int selector, const EC_POINT* p, const EC_POINT* q, EC_POINT* r,
                 const EC_COEFFS* k) {
  return on_curve_of(selector, k, [&](const auto& c, auto f) {
    using F = decltype(f);
    *r = ec::detail::point_of<F>(
        c.add(ec::detail::affine_of<F>(*p), c.neg(ec::detail::affine_of<F>(*q))));
  });
}

int EC2_Times16(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k) {
  // Four doublings, since 2^4 = 16; the functions below use 8, 12 and 16 in the same way.
  return times_pow2(selector, p, r, k, 4);
}
int EC2_Times256(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k) {
  return times_pow2(selector, p, r, k, 8);
}
int EC2_Times4096(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k) {
  return times_pow2(selector, p, r, k, 12);
}
int EC2_Times65536(int selector, const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k) {
  return times_pow2(selector, p, r, k, 16);
}

int EC2_BuildTable(int selector, const EC_POINT* p, const EC_COEFFS* k, EC_WINDOW_TABLE* table) {
  return on_curve_of(selector, k, [&](const auto& c, auto f) {
    using F = decltype(f);
    const ec::detail::WindowPoints t = ec::detail::window_table(c, ec::detail::affine_of<F>(*p));
    for (std::size_t i = 0; i < t.size(); ++i) table->slot[i] = ec::detail::point_of<F>(t[i]);
  });
}

int EC2_Multiply(int selector, const EC_POINT* p, const uint32_t* k, EC_POINT* r,
                 const EC_COEFFS* coeffs) {
  // The recoding depends on k alone and not on the field, so it is done outside the lambda, which
  // borrows it.
  const ec::detail::ScalarNaf naf(k);
  return on_curve_of(selector, coeffs, [&](const auto& c, auto f) {
    using F = decltype(f);
    *r = ec::detail::point_of<F>(
        ec::detail::multiply_public(c, ec::detail::affine_of<F>(*p), naf.get()));
  });
}

int EC2_MultiplySimple(int selector, const EC_POINT* p, const uint32_t* k, EC_POINT* r,
                       const EC_COEFFS* coeffs) {
  const ec::detail::ScalarNaf naf(k);
  return on_curve_of(selector, coeffs, [&](const auto& c, auto f) {
    using F = decltype(f);
    Affine q = ec::detail::affine_of<F>(*p);
    Affine acc;
    // Digits go from the lowest up, and q is 2^i p at digit i. For k = 7 = 8 - 1, digit 0 is -1
    // and makes acc = -p, digits 1 and 2 are zero, and digit 3 adds q = 8p, giving 7p.
    for (uint32_t i = 0; i < naf.get().count; ++i) {
      const int digit = ec::detail::naf_digit(naf.get(), i);
      if (digit > 0) acc = c.add(acc, q);
      if (digit < 0) acc = c.add(acc, c.neg(q));
      q = c.dbl(q);
    }
    *r = ec::detail::point_of<F>(acc);
  });
}

int EC2_Decompress(int selector, int ybit, const uint32_t* x, uint32_t* y, const EC_COEFFS* k) {
  int found = 0;
  on_curve_of(selector, k, [&](const auto& c, auto f) {
    using F = decltype(f);
    ec::detail::Fe fy;
    // Leaves only the lambda; found stays 0 and y is not written. An unknown selector ends the
    // same way, which is why the result of on_curve_of is not needed.
    if (!c.decompress(ybit, F::from_words(x), fy)) return;
    F::to_words(y, fy);
    found = 1;
  });
  return found;
}
