// The Montgomery context and reduction over MP_INT values.
#include <algorithm>

#include "pubkey/mp/mont_kernel_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

int MP_MontSetup(MP_MONT_CTX* ctx, const MP_INT* m) {
  const View mv = view(m);
  if (mv.n == 0 || mv.sign != 0 || (mv.w[0] & 1u) == 0 || mv.n > MP_MONT_MAX_WORDS) return 0;
  MP_Init(&ctx->N, ctx->nWords, MP_MONT_MAX_WORDS);
  MP_Init(&ctx->RR, ctx->rrWords, MP_MONT_MAX_WORDS);
  mp::detail::store(&ctx->N, mv.w, mv.n, 0);
  ctx->bits = 32 * mv.n;
  ctx->mprime = mp::detail::neg_inverse(mv.w[0]);
  // R^2 mod m: the remainder of a one above 2n zero words.
  Scratch square;
  uint32_t* r2 = square.take(2 * mv.n + 1);
  std::fill(r2, r2 + 2 * mv.n, 0u);
  r2[2 * mv.n] = 1;
  mp::detail::divmod_words(nullptr, ctx->rrWords, r2, 2 * mv.n + 1, mv.w, mv.n);
  ctx->RR.used = mp::detail::trimmed(ctx->rrWords, mv.n);
  return 1;
}

int MP_MontReduce(MP_INT* r, const MP_INT* t, const MP_MONT_CTX* ctx) {
  const View tv = view(t);
  const View mv = view(&ctx->N);
  const int32_t n = mv.n;
  if (n == 0 || tv.n > 2 * n) return 0;
  Scratch ts;
  Scratch rs;
  uint32_t* x = ts.take(2 * n + 1);
  uint32_t* out = rs.take(n + 1);
  std::copy(tv.w, tv.w + tv.n, x);
  std::fill(x + tv.n, x + 2 * n + 1, 0u);
  const auto un = static_cast<std::size_t>(n);
  x[2 * n] = mp::detail::mont_reduce(x, mv.w, un, ctx->mprime);
  // (t + u m) / R is below 2m when t < m R, and below R + m for any t < R^2.
  if (x[2 * n] == 0 && mp::detail::compare_n(x + n, mv.w, un) < 0) {
    std::copy(x + n, x + 2 * n, out);
  } else {
    mp::detail::divmod_words(nullptr, out, x + n, n + 1, mv.w, n);
  }
  return mp::detail::store(r, out, n, tv.sign);
}

int MP_MontMul(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_MONT_CTX* ctx) {
  mp::detail::WorkInt product;
  const int ok = a == b ? MP_Sqr(product, a) : MP_Mul(product, a, b);
  return ok != 0 ? MP_MontReduce(r, product, ctx) : 0;
}
