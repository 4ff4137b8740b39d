// Addition and subtraction, of magnitudes and of signed values.
#include <algorithm>
#include <cstring>

#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"

namespace {

using mp::detail::compare_magnitudes;
using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

// Whether a result of n words fits a work area.
bool fits_work(int32_t n) { return n <= mp::detail::kScratchWords; }

// s = |x| + |y|; returns the word count written (one more than the longer).
int32_t add_magnitudes(uint32_t* s, View x, View y) {
  // Makes x the longer of the two, so the tail length x.n - yn below cannot go negative; the views
  // are by value, so the caller's stay as they were.
  if (x.n < y.n) std::swap(x, y);
  const auto yn = static_cast<std::size_t>(y.n);
  uint32_t carry = mp::detail::add_n(s, x.w, y.w, yn);
  std::copy(x.w + yn, x.w + x.n, s + yn);
  carry = mp::detail::add_limb(s + yn, static_cast<std::size_t>(x.n) - yn, carry);
  // The carry word is stored even when it is 0, since store() trims it: 0xFFFFFFFF + 1 gives the
  // words {0, 1} and a count of 2.
  s[x.n] = carry;
  return x.n + 1;
}

// s = |x| - |y| for |x| >= |y|; returns x.n.
int32_t sub_magnitudes(uint32_t* s, const View& x, const View& y) {
  const auto yn = static_cast<std::size_t>(y.n);
  uint32_t borrow = mp::detail::sub_n(s, x.w, y.w, yn);
  // The borrow passes on only through zero words: {0, 0, 1} - {1} gives {0xFFFFFFFF, 0xFFFFFFFF,
  // 0}. Because |x| >= |y|, none is left at the end.
  for (int32_t i = y.n; i < x.n; ++i) {
    s[i] = x.w[i] - borrow;
    borrow = (borrow != 0 && x.w[i] == 0) ? 1 : 0;
  }
  return x.n;
}

// r = x + y, where y's sign has been flipped for a subtraction.
int add_signed(MP_INT* r, const View& x, const View& y) {
  const int32_t n = std::max(x.n, y.n) + 1;
  if (!fits_work(n)) return 0;
  Scratch scratch;
  // The result is built in scratch and reaches r only through store(), so r may also be an
  // operand.
  uint32_t* s = scratch.take(n);
  if (x.sign == y.sign) return mp::detail::store(r, s, add_magnitudes(s, x, y), x.sign);
  // Equal magnitudes come here too, and store() clears the sign of the zero they give.
  if (compare_magnitudes(x, y) >= 0)
    return mp::detail::store(r, s, sub_magnitudes(s, x, y), x.sign);
  // The larger magnitude gives the sign: 3 + (-5) computes 5 - 3 and stores -2.
  return mp::detail::store(r, s, sub_magnitudes(s, y, x), y.sign);
}

}  // namespace

int MP_AddWord(MP_INT* r, const MP_INT* a, uint32_t w) {
  const View word{&w, 1, 0};
  const View x = view(a);
  if (!fits_work(x.n + 1)) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(x.n + 1);
  return mp::detail::store(r, s, add_magnitudes(s, x, word), x.sign);
}

int MP_SubWord(MP_INT* r, const MP_INT* a, uint32_t w) {
  const View x = view(a);
  // A zero w gets no words, because sub_magnitudes needs y.n <= x.n and a zero a has no words to
  // read.
  const View word{&w, w != 0 ? 1 : 0, 0};
  if (compare_magnitudes(x, word) < 0 || !fits_work(x.n)) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(x.n);
  return mp::detail::store(r, s, sub_magnitudes(s, x, word), x.sign);
}

int MP_AddMagnitude(MP_INT* r, const MP_INT* a, const MP_INT* b) {
  const View x = view(a);
  const View y = view(b);
  const int32_t n = std::max(x.n, y.n) + 1;
  if (!fits_work(n)) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(n);
  // r keeps the sign it had before the call, so that must already be set; the signs of a and b
  // play no part.
  return mp::detail::store(r, s, add_magnitudes(s, x, y), r->sign);
}

int MP_SubMagnitude(MP_INT* r, const MP_INT* a, const MP_INT* b) {
  const View x = view(a);
  const View y = view(b);
  if (compare_magnitudes(x, y) < 0 || !fits_work(x.n)) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(x.n);
  return mp::detail::store(r, s, sub_magnitudes(s, x, y), r->sign);
}

int MP_Add(MP_INT* r, const MP_INT* a, const MP_INT* b) { return add_signed(r, view(a), view(b)); }

int MP_Sub(MP_INT* r, const MP_INT* a, const MP_INT* b) {
  View y = view(b);
  // Only this local view is flipped, never b itself, and a zero keeps sign 0.
  if (y.n != 0) y.sign ^= 1u;
  return add_signed(r, view(a), y);
}
