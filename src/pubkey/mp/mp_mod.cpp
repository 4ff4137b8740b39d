// Remainders, modular sums, differences and products, and the remainder by
// a small word.
#include "pubkey/mp/mp_mod.h"
#include "pubkey/common/constant_time_internal.h"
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

namespace {

// For 0 <= a, b < m, at m's width: a - b, plus m where that went below
// zero, the choice made by a mask (a nonce and a challenge pass through
// here). False, with nothing written, when a or b is not in that range.
bool sub_mod_secret(MP_INT* r, const MP_INT* a, const MP_INT* b, const View& m) {
  const auto n = static_cast<std::size_t>(m.n);
  if (m.n > mp::detail::kScratchWords || a->sign != 0 || b->sign != 0) return false;
  Scratch xs, ys, ds, cs;
  uint32_t* x = xs.take(m.n);
  uint32_t* y = ys.take(m.n);
  uint32_t* d = ds.take(m.n);
  uint32_t* c = cs.take(m.n);
  if (!mp::detail::read_secret(x, m.n, a) || !mp::detail::read_secret(y, m.n, b)) return false;
  const uint32_t in_range = mp::detail::sub_n(d, x, m.w, n) & mp::detail::sub_n(c, y, m.w, n);
  if (in_range == 0) return false;
  const uint32_t borrow = mp::detail::sub_n(d, x, y, n);
  mp::detail::add_n(c, d, m.w, n);
  pk::ct::copy_if(pk::ct::mask_of_bit<uint32_t>(borrow), d, c, n);
  return mp::detail::store_secret(r, d, m.n) != 0;
}

}  // namespace

int MP_SubMod(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  const View mv = view(m);
  if (mv.n == 0) return 0;
  if (sub_mod_secret(r, a, b, mv)) return 1;
  // Outside the range: the signed difference, as ever.
  if (MP_Compare(a, b) >= 0) return MP_Sub(r, a, b);
  WorkInt difference;
  return MP_Sub(difference, b, a) != 0 ? MP_Sub(r, m, difference) : 0;
}

int MP_ModMul(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m) {
  return product_mod(r, a, b, m);
}

int MP_ModSqr(MP_INT* r, const MP_INT* a, const MP_INT* m) { return product_mod(r, a, a, m); }

uint32_t MP_ModWord(const MP_INT* a, uint32_t w) {
  if (w == 0) return 0;
  const View x = view(a);
  uint64_t c = 0;
  for (int32_t i = x.n - 1; i >= 0; --i) c = ((c << 32) | x.w[i]) % w;
  return static_cast<uint32_t>(c);
}
