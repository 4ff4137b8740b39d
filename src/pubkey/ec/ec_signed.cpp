// The signed-integer adapters of the tau-adic reduction.
#include "pubkey/ec/ec_signed.h"

#include <algorithm>
#include <cmath>

#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"

namespace {

using mp::detail::WorkInt;

// a as an MP_INT in a work area (its words copied, so a result may be the
// same record as an operand); false when it does not fit one.
bool to_mp(const EC_SIGNED_INT* a, MP_INT* out) {
  // The sign field decides first: with sign 0 the value is zero and whatever used and words hold
  // is ignored.
  const int32_t n = a->sign == 0 ? 0 : a->used;
  if (n > out->capacity) return false;
  std::copy(a->words, a->words + n, out->words);
  out->used = n;
  // MP_INT keeps the sign as a flag, 1 for negative, while EC_SIGNED_INT uses 1, 0 and -1; from_mp
  // maps it back.
  out->sign = a->sign < 0 ? 1 : 0;
  while (out->used > 0 && out->words[out->used - 1] == 0) --out->used;
  // Words that are all zero under sign -1 end up as plain zero, so no negative zero enters the
  // arithmetic.
  if (out->used == 0) out->sign = 0;
  return true;
}

// The inverse of to_mp. Leading zero words are dropped before the capacity test, so only
// significant words count, and the test comes before the first write, which leaves r unchanged on
// refusal.
bool from_mp(const MP_INT* v, EC_SIGNED_INT* r) {
  int32_t n = v->used;
  while (n > 0 && v->words[n - 1] == 0) --n;
  if (n > r->capacity) return false;
  std::copy(v->words, v->words + n, r->words);
  r->used = static_cast<uint16_t>(n);
  r->sign = static_cast<int16_t>(n == 0 ? 0 : (v->sign != 0 ? -1 : 1));
  return true;
}

// Runs op on copies and writes r as the last link of the chain, so r may be a or b, and a failure
// at any link leaves it untouched.
template <class Op>
int binary(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* r, Op op) {
  WorkInt x, y, z;
  return to_mp(a, x) && to_mp(b, y) && op(z.get(), x.get(), y.get()) != 0 && from_mp(z, r) ? 1 : 0;
}

bool negative(const MP_INT* v) { return v->sign != 0 && MP_BitLength(v) > 0; }

// floor(n / d) and n - d floor(n / d) for d > 0.
bool floor_divide(MP_INT* q, MP_INT* rem, const MP_INT* n, const MP_INT* d) {
  if (MP_DivMod(q, rem, n, d) == 0) return false;
  if (!negative(rem)) return true;
  // The division truncates towards zero, so a negative remainder means the quotient is one above
  // the floor. For n = -7 and d = 4 it gives -1 and -3, which become -2 and 1.
  WorkInt one;
  MP_SetWord(one, 1);
  return MP_Sub(q, q, one) != 0 && MP_Add(rem, rem, d) != 0;
}

// n / d for 0 <= n < d as a double, from their leading 64 bits.
double ratio(const MP_INT* n, const MP_INT* d) {
  // Both values are shifted by the same count, which keeps their ratio: a d of 100 bits loses the
  // low 36 of each. A d of 64 bits or fewer is used whole.
  const int32_t shift = std::max(0, MP_BitLength(d) - 64);
  WorkInt top_n, top_d;
  MP_ShiftRight(top_n, n, shift);
  MP_ShiftRight(top_d, d, shift);
  auto as_double = [](const MP_INT* v) {
    double x = 0;
    for (int32_t i = v->used - 1; i >= 0; --i) x = x * 4294967296.0 + v->words[i];
    return x;
  };
  const double den = as_double(top_d);
  // Equal leading bits or rounding can make the division give 1.0 although n < d; the cap is the
  // largest double below 1.
  return den == 0 ? 0.0 : std::min(as_double(top_n) / den, std::nextafter(1.0, 0.0));
}

}  // namespace

int EC_SignedAdd(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* r) {
  return binary(a, b, r, MP_Add);
}

int EC_SignedSubtract(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* r) {
  return binary(a, b, r, MP_Sub);
}

int EC_SignedMultiply(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* r) {
  return binary(a, b, r, MP_Mul);
}

int EC_SignedDivMod(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b, EC_SIGNED_INT* q,
                    EC_SIGNED_INT* rem) {
  WorkInt x, y, qv, rv;
  // The results are built in work areas, so q or rem may be the same record as a or b.
  if (!to_mp(a, x) || !to_mp(b, y) || MP_DivMod(qv, rv, x, y) == 0) return 0;
  // Both fit, or neither is written.
  if (qv.get()->used > q->capacity || rv.get()->used > rem->capacity) return 0;
  return from_mp(qv, q) && from_mp(rv, rem) ? 1 : 0;
}

int EC_SignedDouble(const EC_SIGNED_INT* a, EC_SIGNED_INT* r) {
  WorkInt x, z;
  return to_mp(a, x) && MP_ShiftLeft1(z, x) != 0 && from_mp(z, r) ? 1 : 0;
}

int EC_SignedCompareMagnitude(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b) {
  // Magnitudes beyond a work area are compared by their word counts.
  WorkInt x, y;
  if (!to_mp(a, x) || !to_mp(b, y)) return a->used > b->used ? 1 : (a->used < b->used ? -1 : 0);
  const int c = MP_CompareMagnitude(x, y);
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

double EC_SignedRoundDivide(const EC_SIGNED_INT* a, const EC_SIGNED_INT* b,
                            EC_SIGNED_INT* quotient) {
  WorkInt x, y, num, den, q, rem;
  // -1.0 lies outside [0, 1), so it can't be taken for a fraction.
  if (!to_mp(a, x) || !to_mp(b, y) || MP_BitLength(y) == 0 || negative(y)) return -1.0;
  // For a = 7 and b = 2, num = 16 and den = 4 give quotient 4 and fraction 0; for a = -7, num =
  // -12 gives -3. Both halves go up.
  if (MP_ShiftLeft1(num, x) == 0 || MP_Add(num, num, y) == 0 || MP_ShiftLeft1(den, y) == 0 ||
      !floor_divide(q, rem, num, den) || !from_mp(q, quotient)) {
    return -1.0;
  }
  // floor_divide left rem in [0, den), the range that ratio needs.
  return ratio(rem, den);
}

int TAU_AddHalf(const EC_SIGNED_INT* r0, const EC_SIGNED_INT* r1, EC_SIGNED_INT* r) {
  WorkInt a, b, half, two, rem, sum;
  MP_SetWord(two, 2);
  // Floor division settles odd values: r0 = -3 gives half = -2. With r0 = -6 and r1 = 1 the sum is
  // -2 and the result -1, which is why failure needs a code of its own, -2.
  if (!to_mp(r0, a) || !to_mp(r1, b) || !floor_divide(half, rem, a, two) ||
      MP_Add(sum, b, half) == 0 || !from_mp(sum, r))
    return -2;
  return r->sign;
}
