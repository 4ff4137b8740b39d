// The group law on the binary curves y^2 + xy = x^3 + a x^2 + b over
// GF(2^163), compiled once per reduction polynomial: affine points for the
// interface, López-Dahab projective points (x = X/Z, y = Y/Z^2) inside the
// multiplications, where a sum costs no inversion.
//
// Two multiplications: multiply_secret for secret scalars (private keys,
// nonces, ephemeral keys), in fixed windows with masked table reads and a
// masked sum, and the faster window walks over non-adjacent forms, whose
// time follows the scalar's digits, for public scalars only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pubkey/common/constant_time_internal.h"
#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_naf.h"
#include "pubkey/ec/ec_naf_internal.h"
#include "pubkey/ec/ec_secret_scalar_internal.h"
#include "pubkey/ec/gf2m163_core_internal.h"

namespace ec::detail {

// (0, 0) is the point at infinity O: no point of these curves has it, since
// b is not zero.
struct Affine {
  Fe x{};
  Fe y{};
};
// Z = 0 is O.
struct Ld {
  Fe X{};
  Fe Y{};
  Fe Z{};
};

constexpr bool is_infinity(const Affine& p) { return is_zero(p.x) && is_zero(p.y); }
constexpr bool is_infinity(const Ld& p) { return is_zero(p.Z); }
constexpr Ld to_ld(const Affine& p) { return is_infinity(p) ? Ld{} : Ld{p.x, p.y, fe_one()}; }
constexpr bool operator==(const Affine& p, const Affine& q) { return p.x == q.x && p.y == q.y; }

// Masks over elements and points: all ones or zero in every word.
using Mask = uint64_t;
inline Mask zero_mask(const Fe& a) { return pk::ct::is_zero(a[0] | a[1] | a[2]); }
inline Fe select(Mask m, const Fe& a, const Fe& b) {
  return {pk::ct::select(m, a[0], b[0]), pk::ct::select(m, a[1], b[1]),
          pk::ct::select(m, a[2], b[2])};
}
inline Ld select(Mask m, const Ld& a, const Ld& b) {
  return {select(m, a.X, b.X), select(m, a.Y, b.Y), select(m, a.Z, b.Z)};
}
inline Mask infinity_mask(const Affine& p) { return zero_mask(p.x) & zero_mask(p.y); }
// to_ld without the branch: Z is 1, or 0 for O.
inline Ld to_ld_masked(const Affine& p) {
  return {p.x, p.y, select(infinity_mask(p), Fe{}, fe_one())};
}

template <class F>
Affine affine_of(const EC_POINT& p) {
  return {F::from_words(p.x), F::from_words(p.y)};
}
template <class F>
EC_POINT point_of(const Affine& p) {
  EC_POINT r;
  F::to_words(r.x, p.x);
  F::to_words(r.y, p.y);
  return r;
}

template <class F>
class BinaryCurve {
 public:
  BinaryCurve(const Fe& a, const Fe& b)
      : a_(a), b_(b), a_zero_(is_zero(a)), a_one_(a == fe_one()), b_one_(b == fe_one()) {}
  explicit BinaryCurve(const EC_COEFFS& k) : BinaryCurve(F::from_words(k.a), F::from_words(k.b)) {}

  const Fe& a() const { return a_; }

  // -(x, y) = (x, x + y); O stays O.
  static Affine neg(const Affine& p) { return {p.x, p.x ^ p.y}; }

  bool on_curve(const Affine& p) const {
    const Fe x2 = F::sqr(p.x);
    const Fe lhs = F::sqr(p.y) ^ F::mul(p.x, p.y);
    const Fe rhs = F::mul(p.x ^ a_, x2) ^ b_;
    return lhs == rhs;
  }

  // For a point of the curve, whether it is twice another point: so it is
  // exactly when Tr(x) = Tr(a). With a cofactor of 2 these are O and the
  // points of the subgroup of odd order n.
  bool halvable(const Affine& p) const { return is_infinity(p) || F::trace(p.x) == F::trace(a_); }

  // P + Q in affine form, one inversion.
  Affine add(const Affine& p, const Affine& q) const {
    if (is_infinity(p)) return q;
    if (is_infinity(q)) return p;
    const Fe s = p.x ^ q.x;
    if (is_zero(s)) {
      if (p.y == q.y && !is_zero(q.x)) return dbl(p);
      return {};
    }
    const Fe lambda = F::mul(p.y ^ q.y, F::inv(s));
    const Fe x = F::sqr(lambda) ^ lambda ^ s ^ a_;
    const Fe y = F::mul(lambda, q.x ^ x) ^ x ^ q.y;
    return {x, y};
  }

  // 2P in affine form; O and the point with x = 0 (of order 2) give O.
  Affine dbl(const Affine& p) const {
    if (is_zero(p.x)) return {};
    const Fe lambda = p.x ^ F::mul(p.y, F::inv(p.x));
    const Fe x = F::sqr(lambda) ^ lambda ^ a_;
    const Fe y = F::mul(lambda, p.x ^ x) ^ x ^ p.y;
    return {x, y};
  }

  // 2P: Z3 = X^2 Z^2, X3 = X^4 + b Z^4, Y3 = b Z^4 Z3 + X3 (a Z3 + Y^2 + b Z^4).
  // O (Z = 0) and the point of order 2 (X = 0) give Z3 = 0, O, with no
  // branch.
  Ld dbl(const Ld& p) const {
    const Fe z2 = F::sqr(p.Z);
    const Fe x2 = F::sqr(p.X);
    Ld r;
    r.Z = F::mul(z2, x2);
    const Fe bz4 = mul_b(F::sqr(z2));
    r.X = F::sqr(x2) ^ bz4;
    const Fe t = F::sqr(p.Y) ^ mul_a(r.Z) ^ bz4;
    r.Y = F::mul(r.X, t) ^ F::mul(bz4, r.Z);
    return r;
  }

  // P + Q for a projective P and an affine Q (López and Dahab's mixed sum):
  // A = Y1 + y2 Z1^2, B = X1 + x2 Z1, C = Z1 B, Z3 = C^2, E = A C,
  // X3 = A^2 + E + B^2 (C + a Z1^2), Y3 = (E + Z3)(X3 + x2 Z3) + (x2 + y2) Z3^2.
  Ld add(const Ld& p, const Affine& q) const {
    if (is_infinity(q)) return p;
    if (is_infinity(p)) return to_ld(q);
    const MixedTerms t = mixed_terms(p, q);
    if (is_zero(t.b)) return is_zero(t.a) ? dbl(to_ld(q)) : Ld{};
    return mixed_sum(p, q, t);
  }

  // P + Q as add(P, Q), given 2Q too, for any P and Q: the cases the
  // formula cannot take (P = O, Q = O, P = Q, P = -Q) are settled by masks,
  // so the time and the memory read are the same whatever the points are.
  // P = -Q needs no mask: B = 0 makes C and so Z3 zero.
  Ld add_masked(const Ld& p, const Affine& q, const Affine& q2) const {
    const MixedTerms t = mixed_terms(p, q);
    Ld r = mixed_sum(p, q, t);
    r = select(zero_mask(t.a) & zero_mask(t.b), to_ld_masked(q2), r);
    r = select(zero_mask(p.Z), to_ld_masked(q), r);
    return select(infinity_mask(q), p, r);
  }

  // O comes out as (0, 0) with no branch: the inverse of 0 is 0 here.
  Affine to_affine(const Ld& p) const {
    const Fe zi = F::inv(p.Z);
    return {F::mul(p.X, zi), F::mul(p.Y, F::sqr(zi))};
  }

  // Every point of `in` in affine form with a single inversion
  // (Montgomery's trick: invert the product of the Z, then peel off one
  // factor at a time). in and out have the same size, at most 16.
  void to_affine(std::span<const Ld> in, std::span<Affine> out) const {
    std::array<Fe, 16> prefix;
    Fe acc = fe_one();
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (!is_infinity(in[i])) acc = F::mul(acc, in[i].Z);
      prefix[i] = acc;
    }
    Fe inv = F::inv(acc);
    for (std::size_t i = in.size(); i-- > 0;) {
      if (is_infinity(in[i])) {
        out[i] = {};
        continue;
      }
      const Fe zi = i == 0 ? inv : F::mul(inv, prefix[i - 1]);
      inv = F::mul(inv, in[i].Z);
      out[i] = {F::mul(in[i].X, zi), F::mul(in[i].Y, F::sqr(zi))};
    }
  }

  // y with (x, y) on the curve and bit 0 of y/x equal to ybit: with
  // beta = x + a + b / x^2 the point is (x, x z) for z^2 + z = beta. false
  // when beta has no such root, and for x = 0 (whose one point, of order 2,
  // is never a key).
  bool decompress(int ybit, const Fe& x, Fe& y) const {
    if (is_zero(x)) return false;
    const Fe xi = F::inv(x);
    const Fe beta = x ^ a_ ^ F::mul(b_, F::sqr(xi));
    Fe z = F::half_trace(beta);
    if ((F::sqr(z) ^ z) != beta) return false;
    if (static_cast<int>(z[0] & 1) != (ybit & 1)) z[0] ^= 1;
    y = F::mul(x, z);
    return true;
  }

 private:
  // A, B and Z1^2 of the mixed sum, which tell its exceptional cases.
  struct MixedTerms {
    Fe z1sq;
    Fe a;
    Fe b;
  };
  static MixedTerms mixed_terms(const Ld& p, const Affine& q) {
    const Fe z1sq = F::sqr(p.Z);
    return {z1sq, p.Y ^ F::mul(q.y, z1sq), p.X ^ F::mul(q.x, p.Z)};
  }
  // The rest of the mixed sum's formula.
  Ld mixed_sum(const Ld& p, const Affine& q, const MixedTerms& t) const {
    const Fe c = F::mul(p.Z, t.b);
    Ld r;
    r.Z = F::sqr(c);
    const Fe e = F::mul(t.a, c);
    const Fe d = F::mul(F::sqr(t.b), c ^ mul_a(t.z1sq));
    r.X = F::sqr(t.a) ^ e ^ d;
    const Fe f = r.X ^ F::mul(q.x, r.Z);
    const Fe g = F::mul(q.x ^ q.y, F::sqr(r.Z));
    r.Y = F::mul(e ^ r.Z, f) ^ g;
    return r;
  }

  Fe mul_a(const Fe& t) const { return a_one_ ? t : a_zero_ ? Fe{} : F::mul(a_, t); }
  Fe mul_b(const Fe& t) const { return b_one_ ? t : F::mul(b_, t); }

  Fe a_;
  Fe b_;
  bool a_zero_;
  bool a_one_;
  bool b_one_;
};

using WindowPoints = std::array<Affine, 21>;

// The window table of P: slot i holds (the digit byte kWindowBytes[i])
// times P with weights 1, 2, 4, 8. The positive multiples 2P to 10P are
// found projectively and made affine together.
template <class F>
WindowPoints window_table(const BinaryCurve<F>& c, const Affine& p) {
  std::array<Ld, 11> m;  // m[i] = iP for i = 2 to 10
  const Ld p1 = to_ld(p);
  m[2] = c.dbl(p1);
  m[3] = c.add(m[2], p);
  m[4] = c.dbl(m[2]);
  m[5] = c.add(m[4], p);
  m[6] = c.dbl(m[3]);
  m[7] = c.add(m[6], p);
  m[8] = c.dbl(m[4]);
  m[9] = c.add(m[8], p);
  m[10] = c.dbl(m[5]);
  std::array<Affine, 11> multiple;
  multiple[1] = p;
  c.to_affine(std::span<const Ld>(m).subspan(2), std::span<Affine>(multiple).subspan(2));
  WindowPoints t;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const uint8_t byte = kWindowBytes[i];
    int v = 0;
    for (int d = 3; d >= 0; --d) v = 2 * v + window_digit(byte, d);
    t[i] = v >= 0 ? multiple[static_cast<std::size_t>(v)]
                  : BinaryCurve<F>::neg(multiple[static_cast<std::size_t>(-v)]);
  }
  return t;
}

// One scalar of a walk: its digit bytes and the window table of its point.
struct WalkTerm {
  const EC_NAF* digits;
  const WindowPoints* table;
};

// The sum over the terms of the sum over their digit bytes b_j of s^j
// (table[b_j]), by Horner's rule from the top byte, all terms together:
// acc = step(acc) + the terms' table[b_j], where step applies s
// (multiplication by 16, or the fourth power of Frobenius), so that two
// scalars share the steps. Zero bytes are skipped and the tables are read
// at the byte's slot: for public scalars only.
template <class F, class Step>
Affine walk_public(const BinaryCurve<F>& c, std::span<const WalkTerm> terms, Step step) {
  Ld acc;
  bool started = false;
  int top = 0;
  for (const WalkTerm& t : terms) top = std::max(top, naf_bytes(*t.digits));
  for (int j = top - 1; j >= 0; --j) {
    if (started) acc = step(acc);
    for (const WalkTerm& t : terms) {
      if (j >= naf_bytes(*t.digits)) continue;
      const uint8_t byte = naf_byte(*t.digits, j);
      if (byte == 0) continue;
      const Affine& e = (*t.table)[static_cast<std::size_t>(kWindowSlot[byte])];
      acc = started ? c.add(acc, e) : to_ld(e);
      started = true;
    }
  }
  return started ? c.to_affine(acc) : Affine{};
}

template <class F, class Step>
Affine walk_public(const BinaryCurve<F>& c, const EC_NAF& digits, const WindowPoints& table,
                   Step step) {
  const WalkTerm term{&digits, &table};
  return walk_public(c, std::span<const WalkTerm>(&term, 1), step);
}

// The fourth power of Frobenius, tau^4 (the step of a Koblitz walk).
template <class F>
Ld tau4(const Ld& q) {
  return Ld{F::sqr_n(q.X, 4), F::sqr_n(q.Y, 4), F::sqr_n(q.Z, 4)};
}

template <class F>
Ld times_pow2(const BinaryCurve<F>& c, Ld p, int doublings) {
  for (int i = 0; i < doublings; ++i) p = c.dbl(p);
  return p;
}

// kP by 4-digit windows over the non-adjacent form of a public k.
template <class F>
Affine multiply_public(const BinaryCurve<F>& c, const Affine& p, const EC_NAF& naf) {
  const WindowPoints table = window_table(c, p);
  return walk_public(c, naf, table, [&c](const Ld& q) { return times_pow2(c, q, 4); });
}

// aP + bQ by 4-digit windows over the non-adjacent forms of public a and b,
// walked together.
template <class F>
Affine combine_public(const BinaryCurve<F>& c, const Affine& p, const EC_NAF& a, const Affine& q,
                      const EC_NAF& b) {
  const WindowPoints tp = window_table(c, p);
  const WindowPoints tq = window_table(c, q);
  const std::array<WalkTerm, 2> terms{{{&a, &tp}, {&b, &tq}}};
  return walk_public(c, std::span<const WalkTerm>(terms),
                     [&c](const Ld& v) { return times_pow2(c, v, 4); });
}

// One slot of the secret table: jP for an odd j and 2jP, as the words the
// masked lookup reads.
struct SecretSlot {
  Affine q;
  Affine q2;
};
using SecretTable = std::array<std::array<uint64_t, 12>, kSecretEntries>;

inline std::array<uint64_t, 12> words_of(const SecretSlot& s) {
  return {s.q.x[0],  s.q.x[1],  s.q.x[2],  s.q.y[0],  s.q.y[1],  s.q.y[2],
          s.q2.x[0], s.q2.x[1], s.q2.x[2], s.q2.y[0], s.q2.y[1], s.q2.y[2]};
}

// jP and 2jP for j = 1, 3, ..., 2^w - 1, from the public P: every multiple
// up to 2^w P in projective form, the doubles of the odd ones above that,
// and all made affine with one inversion.
template <class F>
SecretTable secret_table(const BinaryCurve<F>& c, const Affine& p) {
  constexpr std::size_t kTop = 2 * kSecretEntries;  // 2^w
  std::array<Ld, kTop + 1> m;                       // m[i] = iP
  m[1] = to_ld(p);
  for (std::size_t i = 2; i <= kTop; ++i) m[i] = i % 2 == 0 ? c.dbl(m[i / 2]) : c.add(m[i - 1], p);
  std::array<Ld, 2 * kSecretEntries> wanted;  // jP, then 2jP
  for (std::size_t s = 0; s < kSecretEntries; ++s) {
    const std::size_t j = 2 * s + 1;
    wanted[s] = m[j];
    wanted[kSecretEntries + s] = 2 * j <= kTop ? m[2 * j] : c.dbl(m[j]);
  }
  std::array<Affine, 2 * kSecretEntries> affine;
  c.to_affine(wanted, affine);
  SecretTable t;
  for (std::size_t s = 0; s < kSecretEntries; ++s)
    t[s] = words_of({affine[s], affine[kSecretEntries + s]});
  return t;
}

// The slot read with every entry touched, negated (y + x for both points)
// where the mask says so.
inline SecretSlot lookup(const SecretTable& t, uint32_t slot, Mask negative) {
  std::array<uint64_t, 12> w;
  pk::ct::select_entry(w.data(), t[0].data(), t.size(), w.size(), slot);
  SecretSlot s{{{w[0], w[1], w[2]}, {w[3], w[4], w[5]}},
               {{w[6], w[7], w[8]}, {w[9], w[10], w[11]}}};
  s.q.y = s.q.y ^ select(negative, s.q.x, Fe{});
  s.q2.y = s.q2.y ^ select(negative, s.q2.x, Fe{});
  return s;
}

// kP for a secret k, given the table of P (not O): from the top digit
// down, acc = 2^w acc + d_i P, every digit nonzero, every lookup reading
// the whole table, every sum masked. An even k was walked as k + 1, and P
// is taken off at the end, masked again. P itself is public.
template <class F>
Affine multiply_secret(const BinaryCurve<F>& c, const SecretTable& table, const SecretDigits& k) {
  const auto mask = [](uint32_t m) { return static_cast<Mask>(0) - (m & 1); };
  const int top = k.count() - 1;
  Ld acc = to_ld_masked(lookup(table, k.slot(top), 0).q);
  for (int i = top - 1; i >= 0; --i) {
    acc = times_pow2(c, acc, kSecretWindow);
    const SecretSlot e = lookup(table, k.slot(i), mask(k.negative(i)));
    acc = c.add_masked(acc, e.q, e.q2);
  }
  const SecretSlot one = lookup(table, 0, ~Mask{0});  // -P and -2P
  const Mask even = mask(k.was_even());
  const Affine minus_p{select(even, one.q.x, Fe{}), select(even, one.q.y, Fe{})};
  const Affine minus_2p{select(even, one.q2.x, Fe{}), select(even, one.q2.y, Fe{})};
  return c.to_affine(c.add_masked(acc, minus_p, minus_2p));
}

template <class F>
Affine multiply_secret(const BinaryCurve<F>& c, const Affine& p, const SecretDigits& k) {
  if (is_infinity(p)) return {};
  return multiply_secret(c, secret_table(c, p), k);
}

}  // namespace ec::detail
