// Shifts of magnitudes by any number of bits.
#include <algorithm>

#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

int MP_ShiftLeft(MP_INT* r, const MP_INT* a, int32_t n) {
  const View x = view(a);
  if (n < 0) return 0;
  if (x.n == 0) return mp::detail::store_zero(r);
  // Whole words first, then the remaining bits: n = 70 is 2 words and 6 bits.
  const int32_t skip = n / 32;
  // Room is needed for the moved words and one more, which takes the bits pushed out of the top
  // word.
  if (skip > mp::detail::kScratchWords - x.n - 1) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(x.n + skip + 1);
  std::fill(s, s + skip, 0u);
  s[skip + x.n] = mp::detail::shift_left(s + skip, x.w, static_cast<std::size_t>(x.n), n % 32);
  return mp::detail::store(r, s, x.n + skip + 1, x.sign);
}

int MP_ShiftRight(MP_INT* r, const MP_INT* a, int32_t n) {
  const View x = view(a);
  if (n < 0) return 0;
  const int32_t skip = n / 32;
  // No word of a survives the shift; a zero a ends here too.
  if (skip >= x.n) return mp::detail::store_zero(r);
  const int32_t len = x.n - skip;
  if (len > mp::detail::kScratchWords) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(len);
  // The magnitude is shifted and the sign kept, so negative values round toward zero: -5 shifted
  // by 1 gives -2.
  mp::detail::shift_right(s, x.w + skip, static_cast<std::size_t>(len), n % 32);
  return mp::detail::store(r, s, len, x.sign);
}

int MP_ShiftLeft1(MP_INT* r, const MP_INT* a) { return MP_ShiftLeft(r, a, 1); }

int MP_ShiftRight1(MP_INT* r, const MP_INT* a) { return MP_ShiftRight(r, a, 1); }
