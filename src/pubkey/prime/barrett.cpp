// Barrett reduction: with k the bit length of n and u = floor(2^(2k) / n),
// q = ((t >> k) u) >> k is at most three below t / n for t < n^2, so at
// most three subtractions of n finish the remainder.
#include "pubkey/prime/barrett_internal.h"

#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"

namespace prime::detail {

Barrett::Barrett(const MP_INT* n) : n_(n), k_(MP_BitLength(n)), ok_(false) {
  if (k_ == 0 || n->sign != 0) return;
  ok_ = MP_SetWord(t_, 1) != 0 && MP_ShiftLeft(t_, t_, 2 * k_) != 0 &&
        MP_DivMod(u_, nullptr, t_, n) != 0;
}

Barrett::Barrett(const MP_INT* n, const MP_INT* u) : n_(n), k_(MP_BitLength(n)), ok_(false) {
  ok_ = k_ != 0 && n->sign == 0 && MP_Copy(u_, u) != 0;
}

bool Barrett::mul(MP_INT* r, const MP_INT* x, const MP_INT* y) {
  if (!ok_) return false;
  const int product = x == y ? MP_Sqr(t_, x) : MP_Mul(t_, x, y);
  if (product == 0 || MP_ShiftRight(q_, t_, k_) == 0 || MP_Mul(q_, q_, u_) == 0 ||
      MP_ShiftRight(q_, q_, k_) == 0 || MP_Mul(q_, q_, n_) == 0 || MP_Sub(t_, t_, q_) == 0) {
    return false;
  }
  for (int i = 0; i < 3 && MP_CompareMagnitude(t_, n_) >= 0; ++i) MP_SubMagnitude(t_, t_, n_);
  if (MP_CompareMagnitude(t_, n_) >= 0) return false;  // operands not below n, or a wrong u
  return MP_Copy(r, t_) != 0;
}

}  // namespace prime::detail

int MP_Reciprocal(MP_INT* u, const MP_INT* n) {
  prime::detail::Barrett barrett(n);
  return barrett.ok() && MP_Copy(u, barrett.reciprocal()) != 0 ? 1 : 0;
}

int MP_ModMulReciprocal(MP_INT* r, const MP_INT* x, const MP_INT* y, const MP_INT* n,
                        const MP_INT* u) {
  prime::detail::Barrett barrett(n, u);
  return barrett.mul(r, x, y) ? 1 : 0;
}
