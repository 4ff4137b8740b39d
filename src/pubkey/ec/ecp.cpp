// The prime curve: Montgomery arithmetic modulo p from the big-integer
// kernel, Jacobian points (x = X/Z^2, y = Y/Z^3) inside the
// multiplications: fixed windows with masked table reads and masked sums
// for secret scalars, the non-adjacent form for public ones.
#include "pubkey/ec/ecp.h"
#include "pubkey/ec/ec_naf_internal.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pubkey/common/constant_time_internal.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_naf.h"
#include "pubkey/ec/ec_secret_scalar_internal.h"
#include "pubkey/ec/ecp_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mont_kernel_internal.h"
#include "pubkey/mp/mp_internal.h"

namespace {

#if defined(TK_MP_HAVE_U128)
using BuildLimb = uint64_t;
#else
using BuildLimb = uint32_t;
#endif
constexpr std::size_t kWords = 6;

// GF(p) in Montgomery form on limbs of L, for an odd p of at most six
// words.
template <class L>
class PrimeField {
 public:
  using Limb = L;
  using Fp = std::array<L, kWords * sizeof(uint32_t) / sizeof(L)>;

  PrimeField(const uint32_t* p, int32_t words) : words_(words), mont_(p, words), n_(mont_.limbs()) {
    std::copy(p, p + words, p_.begin());
    mont_.to_limbs(pl_.data(), p, words);
    Fp one_plain{};
    one_plain[0] = 1;
    mont_.to_form(one_.data(), one_plain.data());
  }

  // The field of the coefficients' p; none when p is even or below 3.
  static std::optional<PrimeField> of(const EC_COEFFS& k) {
    const int32_t words = mp::detail::trimmed(k.p, static_cast<int32_t>(kWords));
    if (words == 0 || (k.p[0] & 1) == 0 || (words == 1 && k.p[0] < 3)) return std::nullopt;
    return std::optional<PrimeField>(std::in_place, k.p, words);
  }

  // Any six-word value, reduced modulo p, in Montgomery form.
  Fp from_words(const uint32_t* w) {
    std::array<uint32_t, kWords> r{};
    const int32_t n = mp::detail::trimmed(w, static_cast<int32_t>(kWords));
    if (n < words_ ||
        (n == words_ && mp::detail::compare_n(w, p_.data(), static_cast<std::size_t>(n)) < 0)) {
      std::copy(w, w + n, r.begin());
    } else {
      mp::detail::divmod_words(nullptr, r.data(), w, n, p_.data(), words_);
    }
    Fp plain{};
    mont_.to_limbs(plain.data(), r.data(), words_);
    Fp out{};
    mont_.to_form(out.data(), plain.data());
    return out;
  }
  void to_words(uint32_t* w, const Fp& a) {
    Fp plain{};
    mont_.from_form(plain.data(), a.data());
    std::fill(w, w + kWords, 0u);
    mont_.from_limbs(w, words_, plain.data());
  }

  Fp mul(const Fp& a, const Fp& b) {
    Fp r{};
    mont_.mul(r.data(), a.data(), b.data());
    return r;
  }
  Fp sqr(const Fp& a) { return mul(a, a); }
  // Sums and differences below p, the correction chosen by a mask: the
  // operands may be secret.
  Fp add(const Fp& a, const Fp& b) const {
    Fp r{};
    Fp t{};
    const Limb carry = mp::detail::add_n(r.data(), a.data(), b.data(), n_);
    const Limb borrow = mp::detail::sub_n(t.data(), r.data(), pl_.data(), n_);
    pk::ct::copy_if(pk::ct::mask_of_bit<Limb>(carry | (borrow ^ 1)), r.data(), t.data(), n_);
    return r;
  }
  Fp sub(const Fp& a, const Fp& b) const {
    Fp r{};
    Fp t{};
    const Limb borrow = mp::detail::sub_n(r.data(), a.data(), b.data(), n_);
    mp::detail::add_n(t.data(), r.data(), pl_.data(), n_);
    pk::ct::copy_if(pk::ct::mask_of_bit<Limb>(borrow), r.data(), t.data(), n_);
    return r;
  }
  Fp neg(const Fp& a) const { return sub(Fp{}, a); }
  const Fp& one() const { return one_; }

  // a^e for e given as words, most significant bit first.
  // The exponent is public (it comes from p); a may be secret, and the
  // products taken follow the exponent only: four-bit windows.
  Fp pow(const Fp& a, const uint32_t* e, int32_t words) {
    std::array<Fp, 16> power;
    power[0] = one_;
    for (std::size_t i = 1; i < power.size(); ++i) power[i] = mul(power[i - 1], a);
    Fp r = one_;
    for (int32_t i = 8 * words; i-- > 0;) {
      for (int s = 0; s < 4; ++s) r = sqr(r);
      const uint32_t window = (e[i / 8] >> (4 * (i % 8))) & 0xF;
      if (window != 0) r = mul(r, power[window]);
    }
    return r;
  }
  // a^-1 = a^(p - 2); zero gives zero.
  Fp inv(const Fp& a) {
    std::array<uint32_t, kWords> e = p_;
    mp::detail::sub_n(e.data(), e.data(), std::array<uint32_t, kWords>{2}.data(), kWords);
    return pow(a, e.data(), words_);
  }
  // c^((p + 1) / 4), a square root of c when there is one and p = 3 mod 4.
  Fp sqrt_candidate(const Fp& c) {
    std::array<uint32_t, kWords + 1> e{};
    std::copy(p_.begin(), p_.end(), e.begin());
    mp::detail::add_limb(e.data(), e.size(), 1u);
    mp::detail::shift_right(e.data(), e.data(), e.size(), 2);
    return pow(c, e.data(), mp::detail::trimmed(e.data(), static_cast<int32_t>(e.size())));
  }
  bool p_is_3_mod_4() const { return (p_[0] & 3) == 3; }

 private:
  std::array<uint32_t, kWords> p_{};
  int32_t words_;
  mp::detail::Montgomery<L> mont_;
  std::size_t n_;
  Fp pl_{};
  Fp one_{};
};

template <class Fp>
bool is_zero(const Fp& a) {
  return std::all_of(a.begin(), a.end(), [](auto l) { return l == 0; });
}
// All ones when a is zero, read without a branch.
template <class Fp>
typename Fp::value_type zero_mask(const Fp& a) {
  return pk::ct::is_zero_n(a.data(), a.size());
}
template <class Fp>
Fp fp_select(typename Fp::value_type mask, const Fp& a, const Fp& b) {
  Fp r = b;
  pk::ct::copy_if(mask, r.data(), a.data(), r.size());
  return r;
}

// The curve in one field: a and b in Montgomery form.
template <class L>
class PrimeCurve {
 public:
  using Field = PrimeField<L>;
  using Fp = typename Field::Fp;
  struct PAffine {
    Fp x{};
    Fp y{};
    bool infinity = true;
  };
  struct Jacobian {
    Fp X{};
    Fp Y{};
    Fp Z{};  // zero: O
  };
  struct MaskedAffine {
    Fp x{};
    Fp y{};
    L infinity = 0;  // all ones: O
  };
  // jP and 2jP for an odd j, as one row of limbs the masked lookup reads:
  // x, y and the O mask of each.
  struct SecretSlot {
    MaskedAffine q;
    MaskedAffine q2;
  };
  static constexpr std::size_t kLimbs = std::tuple_size_v<Fp>;
  static constexpr std::size_t kRow = 2 * (2 * kLimbs + 1);
  using SecretTable = std::array<std::array<L, kRow>, ec::detail::kSecretEntries>;

  PrimeCurve(Field& f, const EC_COEFFS& k) : f_(f), a_(f.from_words(k.a)), b_(f.from_words(k.b)) {}

  PAffine load(const EC_POINT& p) {
    if (EC2_IsInfinity(&p) != 0) return {};
    return {f_.from_words(p.x), f_.from_words(p.y), false};
  }
  EC_POINT store(const PAffine& p) {
    EC_POINT r{};
    if (!p.infinity) {
      f_.to_words(r.x, p.x);
      f_.to_words(r.y, p.y);
    }
    return r;
  }

  // x^3 + a x + b.
  Fp rhs(const Fp& x) { return f_.add(f_.mul(f_.add(f_.sqr(x), a_), x), b_); }
  bool on_curve(const PAffine& p) { return !p.infinity && f_.sqr(p.y) == rhs(p.x); }

  Jacobian to_jacobian(const PAffine& p) {
    return p.infinity ? Jacobian{} : Jacobian{p.x, p.y, f_.one()};
  }
  Jacobian to_jacobian_masked(const MaskedAffine& p) {
    return {p.x, p.y, fp_select(p.infinity, Fp{}, f_.one())};
  }
  static Jacobian select(L mask, const Jacobian& a, const Jacobian& b) {
    return {fp_select(mask, a.X, b.X), fp_select(mask, a.Y, b.Y), fp_select(mask, a.Z, b.Z)};
  }
  PAffine to_affine(const Jacobian& p) {
    if (is_zero(p.Z)) return {};
    const Fp zi = f_.inv(p.Z);
    const Fp zi2 = f_.sqr(zi);
    return {f_.mul(p.X, zi2), f_.mul(p.Y, f_.mul(zi2, zi)), false};
  }
  PAffine neg(const PAffine& p) { return p.infinity ? p : PAffine{p.x, f_.neg(p.y), false}; }

  // 2P: S = 4 X Y^2, M = 3 X^2 + a Z^4, X3 = M^2 - 2S, Y3 = M (S - X3) - 8 Y^4,
  // Z3 = 2 Y Z. O and the points with y = 0 give Z3 = 0, O, with no branch.
  Jacobian dbl(const Jacobian& p) {
    const Fp xx = f_.sqr(p.X);
    const Fp yy = f_.sqr(p.Y);
    const Fp yyyy = f_.sqr(yy);
    const Fp zz = f_.sqr(p.Z);
    const Fp xyy = f_.mul(p.X, yy);
    const Fp s = twice(twice(xyy));
    const Fp m = f_.add(f_.add(f_.add(xx, xx), xx), f_.mul(a_, f_.sqr(zz)));
    Jacobian r;
    r.X = f_.sub(f_.sqr(m), f_.add(s, s));
    const Fp y8 = twice(twice(twice(yyyy)));
    r.Y = f_.sub(f_.mul(m, f_.sub(s, r.X)), y8);
    const Fp yz = f_.mul(p.Y, p.Z);
    r.Z = f_.add(yz, yz);
    return r;
  }

  // P + Q for an affine Q: U2 = x2 Z^2, S2 = y2 Z^3, H = U2 - X, R = S2 - Y,
  // X3 = R^2 - H^3 - 2 X H^2, Y3 = R (X H^2 - X3) - Y H^3, Z3 = Z H.
  Jacobian add(const Jacobian& p, const PAffine& q) {
    if (q.infinity) return p;
    if (is_zero(p.Z)) return to_jacobian(q);
    const MixedTerms t = mixed_terms(p, q.x, q.y);
    if (is_zero(t.h)) return is_zero(t.r) ? dbl(to_jacobian(q)) : Jacobian{};
    return mixed_sum(p, t);
  }

  // P + Q as add(P, Q), given 2Q too, for any P and Q: the cases the
  // formula cannot take (P = O, Q = O, P = Q) are settled by masks, so the
  // time and the memory read are the same whatever the points are. P = -Q
  // needs no mask: H = 0 makes Z3 zero. Q and 2Q come as x, y and a mask
  // that is all ones for O.
  Jacobian add_masked(const Jacobian& p, const MaskedAffine& q, const MaskedAffine& q2) {
    const MixedTerms t = mixed_terms(p, q.x, q.y);
    Jacobian out = mixed_sum(p, t);
    out = select(zero_mask(t.h) & zero_mask(t.r), to_jacobian_masked(q2), out);
    out = select(zero_mask(p.Z), to_jacobian_masked(q), out);
    return select(q.infinity, p, out);
  }

  // The affine point of P with no branch on it: the inverse of 0 is 0, so
  // O comes out as (0, 0) and its mask.
  MaskedAffine to_affine_masked(const Jacobian& p) {
    const Fp zi = f_.inv(p.Z);
    const Fp zi2 = f_.sqr(zi);
    return {f_.mul(p.X, zi2), f_.mul(p.Y, f_.mul(zi2, zi)), zero_mask(p.Z)};
  }

  // Every point of `in` in affine form with one inversion (Montgomery's
  // trick); the points are public, O among them allowed.
  template <std::size_t N>
  std::array<MaskedAffine, N> to_affine(const std::array<Jacobian, N>& in) {
    std::array<Fp, N> prefix;
    Fp acc = f_.one();
    for (std::size_t i = 0; i < N; ++i) {
      if (!is_zero(in[i].Z)) acc = f_.mul(acc, in[i].Z);
      prefix[i] = acc;
    }
    Fp inv = f_.inv(acc);
    std::array<MaskedAffine, N> out;
    for (std::size_t i = N; i-- > 0;) {
      if (is_zero(in[i].Z)) {
        out[i] = {Fp{}, Fp{}, static_cast<L>(~L{0})};
        continue;
      }
      const Fp zi = i == 0 ? inv : f_.mul(inv, prefix[i - 1]);
      inv = f_.mul(inv, in[i].Z);
      const Fp zi2 = f_.sqr(zi);
      out[i] = {f_.mul(in[i].X, zi2), f_.mul(in[i].Y, f_.mul(zi2, zi)), 0};
    }
    return out;
  }

  PAffine add(const PAffine& p, const PAffine& q) { return to_affine(add(to_jacobian(p), q)); }
  PAffine dbl(const PAffine& p) { return to_affine(dbl(to_jacobian(p))); }

  // kP for a public k, from the top digit of the non-adjacent form down:
  // the zero digits cost no sum.
  PAffine multiply_public(const PAffine& p, const EC_NAF& naf) {
    const PAffine minus = neg(p);
    Jacobian acc;
    for (uint32_t i = naf.count; i-- > 0;) {
      acc = dbl(acc);
      const int digit = ec::detail::naf_digit(naf, i);
      if (digit != 0) acc = add(acc, digit > 0 ? p : minus);
    }
    return to_affine(acc);
  }

  // a P + b Q for public a and b, the two non-adjacent forms walked
  // together (Shamir's trick): one doubling per digit for both.
  PAffine combine_public(const PAffine& p, const EC_NAF& a, const PAffine& q, const EC_NAF& b) {
    const PAffine minus_p = neg(p);
    const PAffine minus_q = neg(q);
    Jacobian acc;
    for (uint32_t i = std::max(a.count, b.count); i-- > 0;) {
      acc = dbl(acc);
      const int da = i < a.count ? ec::detail::naf_digit(a, i) : 0;
      const int db = i < b.count ? ec::detail::naf_digit(b, i) : 0;
      if (da != 0) acc = add(acc, da > 0 ? p : minus_p);
      if (db != 0) acc = add(acc, db > 0 ? q : minus_q);
    }
    return to_affine(acc);
  }

  // kP for a secret k, given the table of P (not O): from the top digit
  // down, acc = 2^w acc + d_i P, every digit nonzero, every lookup reading
  // the whole table, every sum masked. An even k was walked as k + 1, and P
  // is taken off at the end, masked again. P itself is public.
  PAffine multiply_secret(const SecretTable& table, const ec::detail::SecretDigits& k) {
    const int top = k.count() - 1;
    Jacobian acc = to_jacobian_masked(lookup(table, k.slot(top), 0).q);
    for (int i = top - 1; i >= 0; --i) {
      for (int d = 0; d < ec::detail::kSecretWindow; ++d) acc = dbl(acc);
      const SecretSlot e = lookup(table, k.slot(i), pk::ct::mask_of_bit<L>(k.negative(i)));
      acc = add_masked(acc, e.q, e.q2);
    }
    const SecretSlot one = lookup(table, 0, static_cast<L>(~L{0}));  // -P and -2P
    const L even = pk::ct::mask_of_bit<L>(k.was_even());
    const L keep = static_cast<L>(~even);
    const MaskedAffine minus_p{one.q.x, one.q.y, static_cast<L>(one.q.infinity | keep)};
    const MaskedAffine minus_2p{one.q2.x, one.q2.y, static_cast<L>(one.q2.infinity | keep)};
    const MaskedAffine r = to_affine_masked(add_masked(acc, minus_p, minus_2p));
    if (r.infinity != 0) return {};  // the product is the output: O shows in it anyway
    return {r.x, r.y, false};
  }

  Field& field() { return f_; }

 public:
  // jP and 2jP for j = 1, 3, ..., 2^w - 1, from the public P: every
  // multiple up to 2^w P in Jacobian form, the doubles of the odd ones
  // above that, and all made affine with one inversion.
  SecretTable secret_table(const PAffine& p) {
    constexpr std::size_t kEntries = ec::detail::kSecretEntries;
    constexpr std::size_t kTop = 2 * kEntries;  // 2^w
    std::array<Jacobian, kTop + 1> m;           // m[i] = iP
    m[1] = to_jacobian(p);
    for (std::size_t i = 2; i <= kTop; ++i) m[i] = i % 2 == 0 ? dbl(m[i / 2]) : add(m[i - 1], p);
    std::array<Jacobian, 2 * kEntries> wanted;  // jP, then 2jP
    for (std::size_t s = 0; s < kEntries; ++s) {
      const std::size_t j = 2 * s + 1;
      wanted[s] = m[j];
      wanted[kEntries + s] = 2 * j <= kTop ? m[2 * j] : dbl(m[j]);
    }
    const std::array<MaskedAffine, 2 * kEntries> affine = to_affine(wanted);
    SecretTable t;
    for (std::size_t s = 0; s < kEntries; ++s) {
      L* at = t[s].data();
      put(at, affine[s]);
      put(at, affine[kEntries + s]);
    }
    return t;
  }

 private:
  // H and R of the mixed sum, which tell its exceptional cases.
  struct MixedTerms {
    Fp h;
    Fp r;
  };
  MixedTerms mixed_terms(const Jacobian& p, const Fp& x, const Fp& y) {
    const Fp zz = f_.sqr(p.Z);
    return {f_.sub(f_.mul(x, zz), p.X), f_.sub(f_.mul(y, f_.mul(zz, p.Z)), p.Y)};
  }
  // The rest of the mixed sum's formula.
  Jacobian mixed_sum(const Jacobian& p, const MixedTerms& t) {
    const Fp hh = f_.sqr(t.h);
    const Fp hhh = f_.mul(hh, t.h);
    const Fp v = f_.mul(p.X, hh);
    Jacobian out;
    out.X = f_.sub(f_.sub(f_.sqr(t.r), hhh), f_.add(v, v));
    out.Y = f_.sub(f_.mul(t.r, f_.sub(v, out.X)), f_.mul(p.Y, hhh));
    out.Z = f_.mul(p.Z, t.h);
    return out;
  }

  static void put(L*& at, const MaskedAffine& p) {
    at = std::copy(p.x.begin(), p.x.end(), at);
    at = std::copy(p.y.begin(), p.y.end(), at);
    *at++ = p.infinity;
  }
  static MaskedAffine take(const L*& at) {
    MaskedAffine p;
    std::copy(at, at + kLimbs, p.x.begin());
    std::copy(at + kLimbs, at + 2 * kLimbs, p.y.begin());
    p.infinity = at[2 * kLimbs];
    at += 2 * kLimbs + 1;
    return p;
  }

  // The slot read with every entry touched, negated where the mask says so.
  SecretSlot lookup(const SecretTable& t, uint32_t slot, L negative) {
    std::array<L, kRow> row;
    pk::ct::select_entry(row.data(), t[0].data(), t.size(), row.size(), slot);
    const L* at = row.data();
    SecretSlot s{take(at), take(at)};
    s.q.y = fp_select(negative, f_.neg(s.q.y), s.q.y);
    s.q2.y = fp_select(negative, f_.neg(s.q2.y), s.q2.y);
    return s;
  }

  Fp twice(const Fp& a) { return f_.add(a, a); }

  Field& f_;
  Fp a_;
  Fp b_;
};

// Runs fn(curve) on the curve of the coefficients; 0 for an unusable p.
template <class L = BuildLimb, class Fn>
int with_curve(const EC_COEFFS* k, Fn&& fn) {
  std::optional<PrimeField<L>> field = PrimeField<L>::of(*k);
  if (!field) return 0;
  PrimeCurve<L> curve(*field, *k);
  return fn(curve);
}

using Curve = PrimeCurve<BuildLimb>;
using Fp = Curve::Fp;

}  // namespace

int ECP_Add(const EC_POINT* p, const EC_POINT* q, EC_POINT* r, const EC_COEFFS* k) {
  return with_curve(k, [&](Curve& c) {
    *r = c.store(c.add(c.load(*p), c.load(*q)));
    return 1;
  });
}

int ECP_Double(const EC_POINT* p, EC_POINT* r, const EC_COEFFS* k) {
  return with_curve(k, [&](Curve& c) {
    *r = c.store(c.dbl(c.load(*p)));
    return 1;
  });
}

int ECP_Subtract(const EC_POINT* p, const EC_POINT* q, EC_POINT* r, const EC_COEFFS* k) {
  return with_curve(k, [&](Curve& c) {
    *r = c.store(c.add(c.load(*p), c.neg(c.load(*q))));
    return 1;
  });
}

int ECP_Multiply(int, const EC_POINT* p, const uint32_t* k, EC_POINT* r, const EC_COEFFS* coeffs) {
  const ec::detail::ScalarNaf naf(k);
  return ec::detail::prime_multiply_public<BuildLimb>(*p, naf.get(), *r, *coeffs);
}

int ECP_Decompress(int ybit, const uint32_t* x, uint32_t* y, const EC_COEFFS* k) {
  return with_curve(k, [&](Curve& c) {
    Curve::Field& f = c.field();
    if (!f.p_is_3_mod_4()) return 0;
    const Fp rhs = c.rhs(f.from_words(x));
    const Fp root = f.sqrt_candidate(rhs);
    if (f.sqr(root) != rhs) return 0;
    std::array<uint32_t, kWords> w{};
    f.to_words(w.data(), root);
    if (static_cast<int>(w[0] & 1) != (ybit & 1)) {
      if (is_zero(root)) return 0;
      f.to_words(w.data(), f.neg(root));
    }
    std::copy(w.begin(), w.end(), y);
    return 1;
  });
}

namespace ec::detail {

template <class L>
int prime_multiply_public(const EC_POINT& p, const EC_NAF& naf, EC_POINT& r, const EC_COEFFS& k) {
  return with_curve<L>(&k, [&](PrimeCurve<L>& c) {
    r = c.store(c.multiply_public(c.load(p), naf));
    return 1;
  });
}

template <class L>
int prime_combine_public(const EC_POINT& p, const EC_NAF& a, const EC_POINT& q, const EC_NAF& b,
                         EC_POINT& r, const EC_COEFFS& k) {
  return with_curve<L>(&k, [&](PrimeCurve<L>& c) {
    r = c.store(c.combine_public(c.load(p), a, c.load(q), b));
    return 1;
  });
}

template <class L>
int prime_multiply_secret(const EC_POINT& p, const SecretDigits& digits, EC_POINT& r,
                          const EC_COEFFS& k) {
  return with_curve<L>(&k, [&](PrimeCurve<L>& c) {
    const typename PrimeCurve<L>::PAffine point = c.load(p);
    r = point.infinity ? EC_POINT{} : c.store(c.multiply_secret(c.secret_table(point), digits));
    return 1;
  });
}

template int prime_multiply_public<uint32_t>(const EC_POINT&, const EC_NAF&, EC_POINT&,
                                             const EC_COEFFS&);
template int prime_multiply_secret<uint32_t>(const EC_POINT&, const SecretDigits&, EC_POINT&,
                                             const EC_COEFFS&);
template int prime_combine_public<uint32_t>(const EC_POINT&, const EC_NAF&, const EC_POINT&,
                                            const EC_NAF&, EC_POINT&, const EC_COEFFS&);
#if defined(TK_MP_HAVE_U128)
template int prime_multiply_public<uint64_t>(const EC_POINT&, const EC_NAF&, EC_POINT&,
                                             const EC_COEFFS&);
template int prime_multiply_secret<uint64_t>(const EC_POINT&, const SecretDigits&, EC_POINT&,
                                             const EC_COEFFS&);
template int prime_combine_public<uint64_t>(const EC_POINT&, const EC_NAF&, const EC_POINT&,
                                            const EC_NAF&, EC_POINT&, const EC_COEFFS&);
#endif

int prime_multiply_secret(const EC_POINT& p, const SecretDigits& digits, EC_POINT& r,
                          const EC_COEFFS& k) {
  return prime_multiply_secret<BuildLimb>(p, digits, r, k);
}

int prime_multiply_base_secret(const SecretDigits& digits, EC_POINT& r) {
  const CurveSpec& curve = *find_curve(EC_SECP160R1);
  const EC_COEFFS k = coefficients(curve);
  return with_curve(&k, [&](Curve& c) {
    // The base point's table, made once on first use: kG is what signing,
    // key generation and encryption compute.
    static const Curve::SecretTable table = c.secret_table(c.load(base_point(curve)));
    r = c.store(c.multiply_secret(table, digits));
    return 1;
  });
}

int prime_combine_public(const EC_POINT& p, const uint32_t* a, const EC_POINT& q, const uint32_t* b,
                         EC_POINT& r, const EC_COEFFS& k) {
  const ScalarNaf na(a);
  const ScalarNaf nb(b);
  return prime_combine_public<BuildLimb>(p, na.get(), q, nb.get(), r, k);
}

bool prime_on_curve(const EC_POINT& p, const EC_COEFFS& k) {
  return with_curve(&k, [&](Curve& c) { return c.on_curve(c.load(p)) ? 1 : 0; }) == 1;
}

}  // namespace ec::detail
