// Modular inverses: in constant time for odd moduli (every secret that the
// library inverts has one: nonces and private values modulo a prime order,
// one RSA prime modulo the other), by extended Euclid otherwise.
#include <array>

#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/safegcd_internal.h"

using mp::detail::View;
using mp::detail::view;
using mp::detail::WorkInt;

namespace mp::detail {

uint32_t invert_odd(uint32_t* r, const uint32_t* a, const uint32_t* m, int32_t words,
                    int32_t bits) {
#if defined(TK_MP_HAVE_U128)
  const SafeGcd<Signed62> gcd(m, words, bits);
#else
  const SafeGcd<Signed30> gcd(m, words, bits);
#endif
  return static_cast<uint32_t>(gcd.invert(r, a));
}

}  // namespace mp::detail

namespace {

bool is_zero(const MP_INT* a) { return view(a).n == 0; }

// Extended Euclid: the cofactor of a is tracked in magnitude (X, Y) with
// its sign alternating each step (s). Its time follows a and m: for public
// values only.
int euclid_inverse(MP_INT* r, const MP_INT* a, const MP_INT* m) {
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

// a^-1 mod m for an odd m, a read at m's width: the divsteps, whose count
// is fixed by that width.
int odd_inverse(MP_INT* r, const MP_INT* a, const MP_INT* modulus, const View& m) {
  if (m.n == 1 && m.w[0] == 1) return mp::detail::store_zero(r);  // everything is 0 mod 1
  std::array<uint32_t, mp::detail::kInverseMaxWords> x{}, inverse{};
  plat::WipeOnExit wipe_x(x.data(), sizeof(x));
  plat::WipeOnExit wipe_inverse(inverse.data(), sizeof(inverse));
  if (!mp::detail::read_secret(x.data(), m.n, a)) {
    // Longer than m: reduced first, its length showing.
    WorkInt reduced;
    if (MP_Mod(reduced, a, modulus) == 0 || !mp::detail::read_secret(x.data(), m.n, reduced))
      return 0;
  }
  const uint32_t found = mp::detail::invert_odd(inverse.data(), x.data(), m.w, m.n, 32 * m.n);
  mp::detail::store_secret(r, inverse.data(), m.n);
  return static_cast<int>(found & 1u);
}

}  // namespace

int MP_ModInverse(MP_INT* r, const MP_INT* a, const MP_INT* m) {
  const View mv = view(m);
  if (a->sign != 0 && !is_zero(a)) return 0;
  if (mv.sign != 0 || mv.n == 0) return 0;
  if ((mv.w[0] & 1u) != 0 && mv.n <= mp::detail::kInverseMaxWords) return odd_inverse(r, a, m, mv);
  return euclid_inverse(r, a, m);
}
