// Long division (Knuth's algorithm D on 32-bit words) with truncated signs.
#include <algorithm>
#include <bit>

#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"

namespace mp::detail {

namespace {

auto size(int32_t n) { return static_cast<std::size_t>(n); }

void divmod_by_word(uint32_t* q, uint32_t* r, const uint32_t* a, int32_t an, uint32_t d) {
  uint64_t rem = 0;
  for (int32_t i = an - 1; i >= 0; --i) {
    const uint64_t cur = (rem << 32) | a[i];
    if (q != nullptr) q[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  if (r != nullptr) r[0] = static_cast<uint32_t>(rem);
}

// One quotient word: the estimate from the top two words of the window
// against the top word of the divisor, corrected with the second divisor
// word (step D3), so that it is exact or one too large.
uint32_t estimate_quotient(const uint32_t* window, const uint32_t* v, int32_t dn) {
  const uint64_t top = (uint64_t{window[dn]} << 32) | window[dn - 1];
  uint64_t qhat = top / v[dn - 1];
  uint64_t rhat = top % v[dn - 1];
  while (qhat > 0xFFFFFFFFu || qhat * v[dn - 2] > ((rhat << 32) | window[dn - 2])) {
    --qhat;
    rhat += v[dn - 1];
    if (rhat > 0xFFFFFFFFu) break;
  }
  return static_cast<uint32_t>(qhat);
}

}  // namespace

void divmod_words(uint32_t* q, uint32_t* r, const uint32_t* a, int32_t an, const uint32_t* d,
                  int32_t dn) {
  if (dn == 1) {
    divmod_by_word(q, r, a, an, d[0]);
    return;
  }
  // Normalise so that the divisor's top bit is set; the dividend gets one
  // more word for what is shifted out.
  const int shift = std::countl_zero(d[dn - 1]);
  Scratch vs;
  Scratch us;
  uint32_t* v = vs.take(dn);
  uint32_t* u = us.take(an + 1);
  shift_left(v, d, size(dn), shift);
  u[an] = shift_left(u, a, size(an), shift);

  for (int32_t j = an - dn; j >= 0; --j) {
    uint32_t* window = u + j;
    uint32_t qhat = estimate_quotient(window, v, dn);
    const uint32_t borrow = sub_mul_row(window, v, size(dn), qhat);
    const uint32_t top = window[dn];
    window[dn] = top - borrow;
    if (top < borrow) {  // the estimate was one too large: add the divisor back (D6)
      --qhat;
      window[dn] += add_n(window, window, v, size(dn));
    }
    if (q != nullptr) q[j] = qhat;
  }
  if (r != nullptr) shift_right(r, u, size(dn), shift);
}

}  // namespace mp::detail

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

namespace {

bool fits(const MP_INT* r, const uint32_t* w, int32_t n) {
  return r == nullptr || mp::detail::trimmed(w, n) <= r->capacity;
}

}  // namespace

int MP_DivMod(MP_INT* q, MP_INT* rem, const MP_INT* a, const MP_INT* d) {
  const View x = view(a);
  const View y = view(d);
  if (y.n == 0) return 0;
  if (mp::detail::compare_magnitudes(x, y) < 0) {
    if (!fits(rem, x.w, x.n)) return 0;
    if (rem != nullptr) mp::detail::store(rem, x.w, x.n, x.sign);
    if (q != nullptr && q != rem) mp::detail::store_zero(q);
    return 1;
  }
  if (x.n + 1 > mp::detail::kScratchWords) return 0;
  const int32_t qn = x.n - y.n + 1;
  Scratch qs;
  Scratch rs;
  uint32_t* qw = qs.take(qn);
  uint32_t* rw = rs.take(y.n);
  mp::detail::divmod_words(qw, rw, x.w, x.n, y.w, y.n);
  if (!fits(q, qw, qn) || !fits(rem, rw, y.n)) return 0;
  const uint32_t x_sign = x.sign;
  const uint32_t y_sign = y.sign;
  if (q != nullptr) mp::detail::store(q, qw, qn, x_sign ^ y_sign);
  if (rem != nullptr) mp::detail::store(rem, rw, y.n, x_sign);
  return 1;
}
