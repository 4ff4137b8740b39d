// Products, squares and the word-level primitives.
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

namespace {

auto size(int32_t n) { return static_cast<std::size_t>(n); }

}  // namespace

int MP_Mul(MP_INT* r, const MP_INT* a, const MP_INT* b) {
  const View x = view(a);
  const View y = view(b);
  // r is written only by the store at the end, after the whole product stands in scratch, so r may
  // be the same integer as a or b.
  if (x.n == 0 || y.n == 0) return mp::detail::store_zero(r);
  const int32_t n = x.n + y.n;
  if (n > mp::detail::kScratchWords) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(n);
  mp::detail::mul_n(s, x.w, size(x.n), y.w, size(y.n));
  return mp::detail::store(r, s, n, x.sign ^ y.sign);
}

int MP_Sqr(MP_INT* r, const MP_INT* a) {
  const View x = view(a);
  if (x.n == 0) return mp::detail::store_zero(r);
  const int32_t n = 2 * x.n;
  if (n > mp::detail::kScratchWords) return 0;
  Scratch scratch;
  uint32_t* s = scratch.take(n);
  mp::detail::sqr_n(s, x.w, size(x.n));
  return mp::detail::store(r, s, n, 0);
}

uint32_t MP_MulWords(uint32_t* r, const uint32_t* a, int32_t n, uint32_t w) {
  // A count of zero or less leaves r untouched and gives a carry of 0; a negative n must not reach
  // size(), where it would become a huge length.
  return n > 0 ? mp::detail::mul_row(r, a, size(n), w) : 0;
}

uint32_t MP_MulAddWords(uint32_t* r, const uint32_t* a, int32_t n, uint32_t w) {
  return n > 0 ? mp::detail::mul_add_row(r, a, size(n), w) : 0;
}

void MP_SqrWords(uint32_t* r, const uint32_t* a, int32_t n) {
  // Squares of the single words only, without the cross products: a = {3, 2} gives r = {9, 0, 4,
  // 0}. r takes 2n words and must not be a itself, since r[1] is written before a[1] is read.
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t sq = uint64_t{a[i]} * a[i];
    r[2 * i] = static_cast<uint32_t>(sq);
    r[2 * i + 1] = static_cast<uint32_t>(sq >> 32);
  }
}

uint32_t MP_DivWords(uint32_t h, uint32_t l, uint32_t d) {
  if (d == 0) return 0xFFFFFFFFu;
  // Taking d off h lowers the quotient by exactly 2^32, which the 32-bit result cannot hold
  // anyway: h = 5, l = 0, d = 4 leaves h = 1 and returns 0x40000000.
  if (h >= d) h -= d;
  return static_cast<uint32_t>(((uint64_t{h} << 32) | l) / d);
}
