// Greatest common divisor (Stein's binary method) and least common multiple.
#include <algorithm>
#include <bit>

#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

namespace {

// A magnitude being worked on in a work area.
struct Num {
  uint32_t* w;
  int32_t n;
};

int32_t trailing_zeros(const Num& x) {
  int32_t i = 0;
  while (x.w[i] == 0) ++i;
  return 32 * i + std::countr_zero(x.w[i]);
}

void shift_down(Num& x, int32_t bits) {
  const int32_t skip = bits / 32;
  x.n -= skip;
  mp::detail::shift_right(x.w, x.w + skip, static_cast<std::size_t>(x.n), bits % 32);
  x.n = mp::detail::trimmed(x.w, x.n);
}

// x = x - y for x >= y.
void subtract(Num& x, const Num& y) {
  const uint32_t borrow = mp::detail::sub_n(x.w, x.w, y.w, static_cast<std::size_t>(y.n));
  for (int32_t i = y.n; borrow != 0 && i < x.n; ++i) {
    if (x.w[i]-- != 0) break;
  }
  x.n = mp::detail::trimmed(x.w, x.n);
}

}  // namespace

int MP_Gcd(MP_INT* r, const MP_INT* a, const MP_INT* b) {
  return MP_CompareMagnitude(a, b) >= 0 ? MP_GcdOrdered(r, a, b) : MP_GcdOrdered(r, b, a);
}

int MP_GcdOrdered(MP_INT* r, const MP_INT* a, const MP_INT* b) {
  const View va = view(a);
  const View vb = view(b);
  if (va.n == 0) return mp::detail::store(r, vb.w, vb.n, 0);
  if (vb.n == 0) return mp::detail::store(r, va.w, va.n, 0);
  if (std::max(va.n, vb.n) > mp::detail::kScratchWords) return 0;
  Scratch xs;
  Scratch ys;
  Num x{xs.take(va.n), va.n};
  Num y{ys.take(vb.n), vb.n};
  std::copy(va.w, va.w + va.n, x.w);
  std::copy(vb.w, vb.w + vb.n, y.w);

  // The common factors of two come out first; afterwards both are odd and
  // the difference of the two is even, so it is halved until odd again.
  const int32_t tx = trailing_zeros(x);
  const int32_t ty = trailing_zeros(y);
  const int32_t common = std::min(tx, ty);
  shift_down(x, tx);
  shift_down(y, ty);
  for (;;) {
    const int c = mp::detail::compare_magnitudes({x.w, x.n, 0}, {y.w, y.n, 0});
    if (c == 0) break;
    if (c < 0) std::swap(x, y);
    subtract(x, y);
    shift_down(x, trailing_zeros(x));
  }
  MP_INT odd_part{0, y.n, y.w, y.n};
  return MP_ShiftLeft(r, &odd_part, common);
}

int MP_Lcm(MP_INT* r, const MP_INT* a, const MP_INT* b) {
  mp::detail::WorkInt product;
  mp::detail::WorkInt gcd;
  if (MP_Mul(product, a, b) == 0 || MP_Gcd(gcd, a, b) == 0) return 0;
  if (view(gcd.get()).n == 0) return mp::detail::store_zero(r);
  return MP_DivMod(r, nullptr, product, gcd);
}
