// Remainders, modular sums, differences and products, inverses, and the
// remainder by a small word.
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_internal.h"

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;
using mp::detail::WorkInt;

namespace {

bool is_zero(const MP_INT* a) { return view(a).n == 0; }

// r = (a x b) mod m through a product that lives only in a wiped work area.
int product_mod(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  const View x = view(a);
  const View y = view(b);
  if (is_zero(m)) return 0;
  if (x.n == 0 || y.n == 0) return mp::detail::store_zero(r);
  const int32_t n = x.n + y.n;
  if (n >= mp::detail::kScratchWords) return 0;
  Scratch scratch;
  uint32_t* t = scratch.take(n);
  if (a == b) {
    mp::detail::sqr_n(t, x.w, static_cast<std::size_t>(x.n));
  } else {
    mp::detail::mul_n(t, x.w, static_cast<std::size_t>(x.n), y.w, static_cast<std::size_t>(y.n));
  }
  const MP_INT product{x.sign ^ y.sign, n, t, n};
  return MP_DivMod(nullptr, r, &product, m);
}

}  // namespace

int MP_Mod(MP_INT* r, const MP_INT* a, const MP_INT* m) { return MP_DivMod(nullptr, r, a, m); }

int MP_AddMod(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  if (is_zero(m)) return 0;
  WorkInt sum;
  return MP_Add(sum, a, b) != 0 ? MP_Mod(r, sum, m) : 0;
}

int MP_SubMod(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  if (is_zero(m)) return 0;
  if (MP_Compare(a, b) >= 0) return MP_Sub(r, a, b);
  WorkInt difference;
  return MP_Sub(difference, b, a) != 0 ? MP_Sub(r, m, difference) : 0;
}

int MP_ModMul(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  return product_mod(r, a, b, m);
}

int MP_ModSqr(MP_INT* r, const MP_INT* a, const MP_INT* m) { return product_mod(r, a, a, m); }

// Extended Euclid: the cofactor of a is tracked in magnitude (X, Y) with
// its sign alternating each step (s).
int MP_ModInverse(MP_INT* r, const MP_INT* a, const MP_INT* m) {
  const View av = view(a);
  const View mv = view(m);
  if (av.sign != 0 || mv.sign != 0 || mv.n == 0) return 0;
  WorkInt A, B, X, Y, D, M, T;
  MP_Copy(A, a);
  MP_Copy(B, m);
  MP_SetWord(Y, 1);
  bool negative = false;
  while (!is_zero(B)) {
    MP_DivMod(D, M, A, B);
    MP_Copy(A, B);
    MP_Copy(B, M);
    MP_Mul(T, D, X);
    MP_Add(T, T, Y);
    MP_Copy(Y, X);
    MP_Copy(X, T);
    negative = !negative;
  }
  const View g = view(A);
  if (g.n != 1 || g.w[0] != 1) {
    mp::detail::store_zero(r);
    return 0;
  }
  if (negative) MP_Sub(Y, m, Y);
  return MP_Mod(r, Y, m);
}

uint32_t MP_ModWord(const MP_INT* a, uint32_t w) {
  if (w == 0) return 0;
  const View x = view(a);
  uint64_t c = 0;
  for (int32_t i = x.n - 1; i >= 0; --i) c = ((c << 32) | x.w[i]) % w;
  return static_cast<uint32_t>(c);
}
