// Modular exponentiation: Montgomery arithmetic for odd moduli, products
// with long division for even ones, both through the same window driver,
// with the exponent scanned as its caller says it is: secret or public.
#include <algorithm>
#include <array>
#include <mutex>

#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mont_kernel_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"

using mp::detail::Scratch;
using mp::detail::View;
using mp::detail::view;

namespace {

using mp::detail::KernelLimb;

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

using mp::detail::Exponent;

// out = g^e mod m, e read as k >= 1 bits from en words, g < m padded to
// m's word count; rr: R^2 mod an odd m when known (see Montgomery).
void power(uint32_t* out, const uint32_t* g, const uint32_t* e, int32_t en, int32_t k,
           const View& m, Exponent kind, const uint32_t* rr) {
  if ((m.w[0] & 1u) != 0) {
    mp::detail::mont_power<KernelLimb>(out, g, m.n, e, en, k, m.w, m.n, kind, rr);
    return;
  }
  Classic ar(m.w, m.n);
  mp::detail::window_power(ar, out, g, e, en, k, kind);
}

// base = g mod m in [0, m), padded with zero words to m's size; false when
// g is too long to divide.
bool residue(uint32_t* base, const MP_INT* g, const View& mv) {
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
  return true;
}

// The words of a secret exponent at a public width: the bound's, or e's own
// count where e goes beyond it (its length then shows). 0 for a negative e
// or one too long.
int32_t secret_exponent(uint32_t* out, const MP_INT* e, int32_t bound) {
  int32_t words = (std::max(bound, int32_t{1}) + 31) / 32;
  if (e->used > words) words = std::max(words, view(e).n);
  if (words > MP_MAX_WORK_WORDS || !mp::detail::read_secret(out, words, e)) return 0;
  if (e->sign != 0) {
    uint32_t any = 0;
    for (int32_t i = 0; i < words; ++i) any |= out[i];
    if (any != 0) return 0;
  }
  return words;
}

// r = g^e mod |m|; a secret e is scanned as all the bits of its words at
// the width of the bound, or of its own length when that is longer. rr as
// for power.
int mod_exp(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m, Exponent kind,
            int32_t bound, const uint32_t* rr = nullptr) {
  const View mv = view(m);
  if (mv.n == 0 || mv.n > MP_MONT_MAX_WORDS) return 0;
  Scratch exponent_area;
  const uint32_t* exponent = nullptr;
  int32_t words = 0;
  int32_t bits = 0;
  if (kind == Exponent::kPublic) {
    const View ev = view(e);
    if (ev.sign != 0) return 0;
    if (mv.n == 1 && mv.w[0] == 1) return mp::detail::store_zero(r);
    if (ev.n == 0) return MP_SetWord(r, 1);
    exponent = ev.w;
    words = ev.n;
    bits = MP_BitLength(e);
  } else {
    uint32_t* padded = exponent_area.take(MP_MAX_WORK_WORDS);
    words = secret_exponent(padded, e, bound);
    exponent = padded;
    if (words == 0) return 0;
    if (mv.n == 1 && mv.w[0] == 1) return mp::detail::store_zero(r);
    bits = 32 * words;
  }
  Scratch base_area;
  uint32_t* base = base_area.take(mv.n);
  if (!residue(base, g, mv)) return 0;
  Scratch out_area;
  uint32_t* out = out_area.take(mv.n);
  power(out, base, exponent, words, bits, mv, kind, rr);
  return mp::detail::store(r, out, mv.n, 0);
}

// r = g1^e1 g2^e2 mod |m| for public exponents; rr as for power.
int joint_exp(MP_INT* r, const MP_INT* g1, const MP_INT* e1, const MP_INT* g2, const MP_INT* e2,
              const MP_INT* m, const uint32_t* rr = nullptr) {
  const View mv = view(m);
  const View e1v = view(e1);
  const View e2v = view(e2);
  if (mv.n == 0 || mv.n > MP_MONT_MAX_WORDS || e1v.sign != 0 || e2v.sign != 0) return 0;
  if (mv.n == 1 && mv.w[0] == 1) return mp::detail::store_zero(r);
  Scratch b1_area, b2_area, out_area;
  uint32_t* b1 = b1_area.take(mv.n);
  uint32_t* b2 = b2_area.take(mv.n);
  uint32_t* out = out_area.take(mv.n);
  if (!residue(b1, g1, mv) || !residue(b2, g2, mv)) return 0;
  const int32_t k1 = MP_BitLength(e1);
  const int32_t k2 = MP_BitLength(e2);
  if ((mv.w[0] & 1u) != 0) {
    mp::detail::mont_joint_power<KernelLimb>(out, b1, e1v.w, e1v.n, k1, b2, e2v.w, e2v.n, k2, mv.w,
                                             mv.n, rr);
  } else {
    Classic ar(mv.w, mv.n);
    mp::detail::joint_window_power(ar, out, b1, e1v.w, e1v.n, k1, b2, e2v.w, e2v.n, k2);
  }
  return mp::detail::store(r, out, mv.n, 0);
}

// ctx's modulus as an MP_INT over its words.
MP_INT modulus_of(const MP_EXP_CTX* ctx) {
  return MP_INT{0, ctx->words, const_cast<uint32_t*>(ctx->m), ctx->words};
}

// The constants of the last few moduli set up, so that a key decoded anew
// for each verification (a certificate's, a CRL issuer's) does not divide
// again. Moduli set up here are public.
class RecentModuli {
 public:
  bool find(const View& m, MP_EXP_CTX* out) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const MP_EXP_CTX& slot : slots_) {
      if (slot.words == m.n && std::equal(m.w, m.w + m.n, slot.m)) {
        *out = slot;
        return true;
      }
    }
    return false;
  }
  void keep(const MP_EXP_CTX& ctx) {
    const std::lock_guard<std::mutex> hold(lock_);
    slots_[next_] = ctx;
    next_ = (next_ + 1) % slots_.size();
  }

 private:
  std::mutex lock_;
  std::array<MP_EXP_CTX, 8> slots_{};
  std::size_t next_ = 0;
};

RecentModuli& recent_moduli() {
  static RecentModuli recent;
  return recent;
}

}  // namespace

int MP_ExpSetup(MP_EXP_CTX* ctx, const MP_INT* m) {
  ctx->words = 0;
  const View mv = view(m);
  if (mv.n == 0 || mv.n > MP_MONT_MAX_WORDS || (mv.w[0] & 1u) == 0) return 0;
  if (recent_moduli().find(mv, ctx)) return 1;
  const mp::detail::Montgomery<KernelLimb> ar(mv.w, mv.n);
  ar.rr_words(ctx->rr, mv.n);
  std::copy(mv.w, mv.w + mv.n, ctx->m);
  ctx->words = mv.n;
  recent_moduli().keep(*ctx);
  return 1;
}

bool MP_ExpFor(const MP_EXP_CTX* ctx, const MP_INT* m) {
  const View mv = view(m);
  return ctx->words != 0 && mv.n == ctx->words && std::equal(mv.w, mv.w + mv.n, ctx->m);
}

int MP_ModExpPublicCtx(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_EXP_CTX* ctx) {
  if (ctx->words == 0) return 0;
  const MP_INT m = modulus_of(ctx);
  return mod_exp(r, g, e, &m, Exponent::kPublic, 0, ctx->rr);
}

int MP_ModExpPublicJointCtx(MP_INT* r, const MP_INT* g1, const MP_INT* e1, const MP_INT* g2,
                            const MP_INT* e2, const MP_EXP_CTX* ctx) {
  if (ctx->words == 0) return 0;
  const MP_INT m = modulus_of(ctx);
  return joint_exp(r, g1, e1, g2, e2, &m, ctx->rr);
}

int MP_ModExpPublicJoint(MP_INT* r, const MP_INT* g1, const MP_INT* e1, const MP_INT* g2,
                         const MP_INT* e2, const MP_INT* m) {
  return joint_exp(r, g1, e1, g2, e2, m);
}

int MP_ModExpSecret(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m, int32_t bits) {
  return mod_exp(r, g, e, m, Exponent::kSecret, bits);
}

int MP_ModExpPublic(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m) {
  return mod_exp(r, g, e, m, Exponent::kPublic, 0);
}

int MP_ModExp(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m) {
  return MP_ModExpSecret(r, g, e, m, MP_BitLength(m));
}

int MP_ModExpReduce(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m) {
  return MP_ModExp(r, g, e, m);
}
