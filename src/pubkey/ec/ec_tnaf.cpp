// The Koblitz path: Frobenius powers, partial reduction modulo delta, the
// tau-adic non-adjacent form and the walk over it.
#include "pubkey/ec/ec_tnaf.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_naf_internal.h"

#include <array>
#include <span>

#include "plat/secure.h"
#include "pubkey/ec/ec2_core_internal.h"
#include "pubkey/mp/mp_int.h"

using ec::detail::Affine;
using ec::detail::BinaryCurve;
using ec::detail::Fe;
using ec::detail::Ld;

namespace {

// An MP_INT with its own 512 bits of storage, wiped when it goes: the values
// here are derived from secret scalars.
class Int {
 public:
  Int() { MP_Init(&v_, w_.data(), static_cast<int32_t>(w_.size())); }
  Int(const Int&) = delete;
  Int& operator=(const Int&) = delete;
  ~Int() { plat::secure_wipe(w_.data(), sizeof(w_)); }
  operator MP_INT*() { return &v_; }
  operator const MP_INT*() const { return &v_; }

 private:
  std::array<uint32_t, 16> w_{};
  MP_INT v_;
};

// Solinas' constants of sect163k1, delta = d0 + d1 tau with s0 = d0 + d1
// and s1 = -d1: s0 = 2579386439110731650419537 and
// s1 = -755360064476226375461594. The norm of delta is the curve's order n.
constexpr uint8_t kS0[] = {0x02, 0x22, 0x34, 0xd1, 0xad, 0x24, 0x26, 0x73, 0xbd, 0xcb, 0x51};
constexpr uint8_t kS1Magnitude[] = {0x9f, 0xf4, 0x26, 0xb1, 0x7b, 0xfc, 0x40, 0x11, 0x2a, 0xda};

// r = r + h for h = -1, 0 or 1.
bool add_small(MP_INT* r, int h) {
  if (h == 0) return true;
  Int one;
  MP_SetWord(one, 1);
  return h > 0 ? MP_Add(r, r, one) != 0 : MP_Sub(r, r, one) != 0;
}

// f = floor(num / d + 1/2) and e = num - f d (so -d/2 <= e < d/2), for d > 0.
bool round_divide(const MP_INT* num, const MP_INT* d, MP_INT* f, MP_INT* e) {
  Int twice;
  Int den;
  Int rem;
  if (MP_ShiftLeft1(twice, num) == 0 || MP_Add(twice, twice, d) == 0 || MP_ShiftLeft1(den, d) == 0)
    return false;
  if (MP_DivMod(f, rem, twice, den) == 0) return false;
  // Truncated division rounds a negative quotient up; the floor is one less.
  if (MP_Compare(rem, Int()) < 0 && !add_small(f, -1)) return false;
  Int fd;
  return MP_Mul(fd, f, d) != 0 && MP_Sub(e, num, fd) != 0;
}

// a + m b for a small signed m.
bool add_multiple(MP_INT* r, const MP_INT* a, int m, const MP_INT* b) {
  Int t;
  Int factor;
  MP_SetWord(factor, static_cast<uint32_t>(m < 0 ? -m : m));
  if (MP_Mul(t, b, factor) == 0) return false;
  return m < 0 ? MP_Sub(r, a, t) != 0 : MP_Add(r, a, t) != 0;
}

// A signed value of the TNAF loop in two's complement on 128 bits. The
// reduced r0 and r1 stay below 2^85 or so, far inside.
struct Small {
  uint64_t lo = 0;
  uint64_t hi = 0;

  bool nonzero() const { return (lo | hi) != 0; }
  Small operator+(const Small& b) const {
    Small r{lo + b.lo, hi + b.hi};
    r.hi += r.lo < lo ? 1 : 0;
    return r;
  }
  Small operator-() const {
    Small r{~lo + 1, ~hi};
    r.hi += r.lo == 0 ? 1 : 0;
    return r;
  }
  // Halving of an even value, keeping the sign.
  Small half() const {
    return {(lo >> 1) | (hi << 63), static_cast<uint64_t>(static_cast<int64_t>(hi) >> 1)};
  }
};

// An MP_INT of at most 100 bits as a Small.
bool to_small(const MP_INT* a, Small& out) {
  if (MP_BitLength(a) > 100) return false;
  Small m;
  for (int32_t i = 0; i < a->used; ++i) {
    const uint64_t w = a->words[i];
    if (i < 2) {
      m.lo |= w << (32 * i);
    } else {
      m.hi |= w << (32 * (i - 2));
    }
  }
  out = a->sign != 0 ? -m : m;
  return true;
}

template <class F>
Affine frobenius(const Affine& p, int times) {
  return {F::sqr_n(p.x, times), F::sqr_n(p.y, times)};
}

int frobenius_power(int selector, const EC_POINT* p, EC_POINT* r, int times) {
  const bool known = ec::detail::with_field(selector, [&](auto f) {
    using F = decltype(f);
    *r = ec::detail::point_of<F>(frobenius<F>(ec::detail::affine_of<F>(*p), times));
  });
  return known ? 1 : 0;
}

// The tau window table: slot i holds the sum of d_j tau^j(P) over the
// digits of byte kWindowBytes[i]. Two digits are never neighbours, so the
// sums needed are tau^2 P +- P, tau^3 P +- P and tau^3 P +- tau P, the last
// two the Frobenius images of the first two.
template <class F>
ec::detail::WindowPoints tau_table(const BinaryCurve<F>& c, const Affine& p) {
  std::array<Affine, 4> power;  // tau^j(P)
  power[0] = p;
  for (std::size_t j = 1; j < 4; ++j) power[j] = frobenius<F>(power[j - 1], 1);
  const Affine minus_p = BinaryCurve<F>::neg(p);
  const Ld t2 = ec::detail::to_ld(power[2]);
  const Ld t3 = ec::detail::to_ld(power[3]);
  const std::array<Ld, 4> sums_ld = {c.add(t2, p), c.add(t2, minus_p), c.add(t3, p),
                                     c.add(t3, minus_p)};
  std::array<Affine, 4> sums;
  c.to_affine(sums_ld, sums);
  // pair[j][same sign] = tau^j P + (+-1) tau^(j - 2 or 3) P, for the high digit j.
  const auto pair = [&](int high, int low, bool same) -> Affine {
    if (high == 2) return sums[same ? 0 : 1];
    if (low == 0) return sums[same ? 2 : 3];
    return frobenius<F>(sums[same ? 0 : 1], 1);
  };
  ec::detail::WindowPoints t;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const uint8_t byte = ec::detail::kWindowBytes[i];
    int high = -1;
    int low = -1;
    for (int j = 3; j >= 0; --j) {
      if (ec::detail::window_digit(byte, j) == 0) continue;
      (high < 0 ? high : low) = j;
    }
    if (high < 0) {
      t[i] = {};
      continue;
    }
    const int sign = ec::detail::window_digit(byte, high);
    const Affine positive = low < 0 ? power[static_cast<std::size_t>(high)]
                                    : pair(high, low, ec::detail::window_digit(byte, low) == sign);
    t[i] = sign > 0 ? positive : BinaryCurve<F>::neg(positive);
  }
  return t;
}

}  // namespace

int EC2_Frobenius(int selector, const EC_POINT* p, EC_POINT* r) {
  return frobenius_power(selector, p, r, 1);
}
int EC2_Frobenius4(int selector, const EC_POINT* p, EC_POINT* r) {
  return frobenius_power(selector, p, r, 4);
}
int EC2_Frobenius8(int selector, const EC_POINT* p, EC_POINT* r) {
  return frobenius_power(selector, p, r, 8);
}
int EC2_Frobenius12(int selector, const EC_POINT* p, EC_POINT* r) {
  return frobenius_power(selector, p, r, 12);
}
int EC2_Frobenius16(int selector, const EC_POINT* p, EC_POINT* r) {
  return frobenius_power(selector, p, r, 16);
}

int TAU_Round(const MP_INT* n0, const MP_INT* d0, const MP_INT* n1, const MP_INT* d1, MP_INT* q0,
              MP_INT* q1) {
  const Int zero;
  if (MP_Compare(d0, zero) <= 0 || MP_Compare(d1, zero) <= 0) return 0;
  // lambda_i = f_i + eta_i with |eta_i| <= 1/2; over the common denominator
  // D = d0 d1 the fractions are e0 = eta0 D and e1 = eta1 D.
  Int f0, f1, r0, r1, e0, e1, den;
  if (!round_divide(n0, d0, f0, r0) || !round_divide(n1, d1, f1, r1)) return 0;
  if (MP_Mul(e0, r0, d1) == 0 || MP_Mul(e1, r1, d0) == 0 || MP_Mul(den, d0, d1) == 0) return 0;

  // eta = 2 eta0 + eta1, and the two lines of the rounding region.
  Int eta, minus3, plus4, neg_den, twice_den, neg_twice_den;
  if (!add_multiple(eta, e1, 2, e0) || !add_multiple(minus3, e0, -3, e1) ||
      !add_multiple(plus4, e0, 4, e1))
    return 0;
  if (MP_Sub(neg_den, zero, den) == 0 || MP_ShiftLeft1(twice_den, den) == 0 ||
      MP_Sub(neg_twice_den, zero, twice_den) == 0) {
    return 0;
  }
  int h0 = 0;
  int h1 = 0;
  if (MP_Compare(eta, den) >= 0) {
    (MP_Compare(minus3, neg_den) < 0 ? h1 : h0) = 1;
  } else if (MP_Compare(plus4, twice_den) >= 0) {
    h1 = 1;
  }
  if (MP_Compare(eta, neg_den) < 0) {
    (MP_Compare(minus3, den) >= 0 ? h1 : h0) = -1;
  } else if (MP_Compare(plus4, neg_twice_den) < 0) {
    h1 = -1;
  }
  if (!add_small(f0, h0) || !add_small(f1, h1)) return 0;
  return MP_Copy(q0, f0) != 0 && MP_Copy(q1, f1) != 0 ? 1 : 0;
}

int TAU_PartialReduce(const MP_INT* s0, const MP_INT* s1, const MP_INT* n, const MP_INT* k,
                      MP_INT* r0, MP_INT* r1) {
  Int n0, n1, q0, q1;
  if (MP_Mul(n0, s0, k) == 0 || MP_Mul(n1, s1, k) == 0) return 0;
  if (TAU_Round(n0, n, n1, n, q0, q1) == 0) return 0;
  Int sum, t, u, v0, v1;
  // r0 = k - (s0 + s1) q0 - 2 s1 q1
  if (MP_Add(sum, s0, s1) == 0 || MP_Mul(t, sum, q0) == 0 || MP_Mul(u, s1, q1) == 0) return 0;
  if (MP_ShiftLeft1(u, u) == 0 || MP_Sub(v0, k, t) == 0 || MP_Sub(v0, v0, u) == 0) return 0;
  // r1 = s1 q0 - s0 q1
  if (MP_Mul(t, s1, q0) == 0 || MP_Mul(u, s0, q1) == 0 || MP_Sub(v1, t, u) == 0) return 0;
  return MP_Copy(r0, v0) != 0 && MP_Copy(r1, v1) != 0 ? 1 : 0;
}

int TAU_ComputeTNAF(const uint32_t* k, EC_NAF* out) {
  *out = {};
  Int s0, s1_magnitude, s1, n, scalar, r0, r1;
  MP_FromOctets(s0, kS0, sizeof(kS0));
  MP_FromOctets(s1_magnitude, kS1Magnitude, sizeof(kS1Magnitude));
  MP_Sub(s1, Int(), s1_magnitude);
  const std::span<const uint8_t> order = ec::detail::find_curve(EC_SECT163K1)->order;
  MP_FromOctets(n, order.data(), static_cast<int32_t>(order.size()));
  std::array<uint32_t, 6> kw;
  plat::WipeOnExit wipe_kw(kw.data(), sizeof(kw));
  std::copy(k, k + kw.size(), kw.begin());
  MP_INT view{0, static_cast<int32_t>(kw.size()), kw.data(), static_cast<int32_t>(kw.size())};
  if (MP_Copy(scalar, &view) == 0 || TAU_PartialReduce(s0, s1, n, scalar, r0, r1) == 0) return 0;

  Small a, b;
  plat::WipeOnExit wipe_a(&a, sizeof(a));
  plat::WipeOnExit wipe_b(&b, sizeof(b));
  if (!to_small(r0, a) || !to_small(r1, b)) return 0;
  // Each step takes off the digit u that makes r0 + r1 tau divisible by tau
  // (u = +-1 chosen so the quotient is divisible again), then divides:
  // (r0 + r1 tau) / tau = (r1 + r0 / 2) - (r0 / 2) tau.
  while (a.nonzero() || b.nonzero()) {
    int u = 0;
    if ((a.lo & 1) != 0) {
      u = ((a.lo - 2 * b.lo) & 3) == 1 ? 1 : -1;
      a = a + (u > 0 ? -Small{1, 0} : Small{1, 0});
    }
    if (!ec::detail::naf_append(*out, u)) return 0;
    const Small h = a.half();
    a = b + h;
    b = -h;
  }
  return 1;
}

int EC2_BuildTauTable(int selector, const EC_POINT* p, const EC_COEFFS* coeffs,
                      EC_WINDOW_TABLE* table) {
  const bool known = ec::detail::with_field(selector, [&](auto f) {
    using F = decltype(f);
    const ec::detail::WindowPoints t =
        tau_table(BinaryCurve<F>(*coeffs), ec::detail::affine_of<F>(*p));
    for (std::size_t i = 0; i < t.size(); ++i) table->slot[i] = ec::detail::point_of<F>(t[i]);
  });
  return known ? 1 : 0;
}

int EC2_MultiplyKoblitz(int selector, const EC_POINT* p, const uint32_t* k, EC_POINT* r,
                        const EC_COEFFS* coeffs) {
  EC_NAF digits;
  plat::WipeOnExit wipe(&digits, sizeof(digits));
  bool ok = true;
  const bool known = ec::detail::with_field(selector, [&](auto f) {
    using F = decltype(f);
    const BinaryCurve<F> c(*coeffs);
    const Affine point = ec::detail::affine_of<F>(*p);
    if (!c.halvable(point)) {
      EC_ComputeNAF(k, &digits);
      *r = ec::detail::point_of<F>(ec::detail::multiply_public(c, point, digits));
      return;
    }
    if (TAU_ComputeTNAF(k, &digits) == 0) {
      ok = false;
      return;
    }
    const ec::detail::WindowPoints table = tau_table(c, point);
    *r = ec::detail::point_of<F>(ec::detail::walk_public(c, digits, table, ec::detail::tau4<F>));
  });
  return known && ok ? 1 : 0;
}
