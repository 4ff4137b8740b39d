// Modular exponentiation: Montgomery arithmetic for odd moduli, products
// with long division for even ones, both through the same window driver.
#include <algorithm>

#include "pubkey/mp/limbs.h"
#include "pubkey/mp/mont_kernel.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

namespace {

#if defined(TK_MP_HAVE_U128)
using KernelLimb = uint64_t;
#else
using KernelLimb = uint32_t;
#endif

// Products reduced by long division, for even moduli (no Montgomery form).
class Classic {
 public:
  using Limb = uint32_t;
  static constexpr std::size_t kMaxLimbs = mp::detail::kExpMaxWords;

  Classic(const uint32_t* m, int32_t words) : m_(m), words_(words) {}

  std::size_t limbs() const { return static_cast<std::size_t>(words_); }
  void mul(uint32_t* r, const uint32_t* a, const uint32_t* b) {
    mp::detail::mul_n(product(), a, limbs(), b, limbs());
    reduce(r);
  }
  void sqr(uint32_t* r, const uint32_t* a) {
    mp::detail::sqr_n(product(), a, limbs());
    reduce(r);
  }
  void to_form(uint32_t* r, const uint32_t* a) { std::copy(a, a + words_, r); }
  void one(uint32_t* r) {  // an even modulus is at least 2
    std::fill(r, r + words_, 0u);
    r[0] = 1;
  }

 private:
  uint32_t* product() { return scratch_.take(2 * words_); }
  void reduce(uint32_t* r) {
    mp::detail::divmod_words(nullptr, r, product(), 2 * words_, m_, words_);
  }

  const uint32_t* m_;
  int32_t words_;
  Scratch scratch_;
};

// out = g^e mod m, e of k >= 1 bits, g < m padded to m's word count.
void power(uint32_t* out, const uint32_t* g, const View& e, int32_t k, const View& m) {
  if ((m.w[0] & 1u) != 0) {
    mp::detail::mont_power<KernelLimb>(out, g, m.n, e.w, e.n, k, m.w, m.n);
    return;
  }
  Classic ar(m.w, m.n);
  mp::detail::window_power(ar, out, g, e.w, e.n, k);
}

}  // namespace

int MP_ModExp(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m) {
  const View mv = view(m);
  const View ev = view(e);
  if (mv.n == 0 || mv.n > MP_MONT_MAX_WORDS || ev.sign != 0) return 0;
  if (mv.n == 1 && mv.w[0] == 1) return mp::detail::store_zero(r);
  if (ev.n == 0) return MP_SetWord(r, 1);

  // The base as its residue in [0, m), padded with zero words to m's size.
  Scratch base_area;
  uint32_t* base = base_area.take(mv.n);
  const View gv = view(g);
  std::fill(base, base + mv.n, 0u);
  if (mp::detail::compare_magnitudes(gv, mv) < 0) {
    std::copy(gv.w, gv.w + gv.n, base);
  } else {
    if (gv.n + 1 > mp::detail::kScratchWords) return 0;
    mp::detail::divmod_words(nullptr, base, gv.w, gv.n, mv.w, mv.n);
  }
  if (gv.sign != 0 && mp::detail::trimmed(base, mv.n) != 0) {
    mp::detail::sub_n(base, mv.w, base, static_cast<std::size_t>(mv.n));
  }
  Scratch out_area;
  uint32_t* out = out_area.take(mv.n);
  power(out, base, ev, MP_BitLength(e), mv);
  return mp::detail::store(r, out, mv.n, 0);
}

int MP_ModExpReduce(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m) {
  return MP_ModExp(r, g, e, m);
}
