// Modular inversion in constant time: Bernstein and Yang's divsteps
// ("Fast constant-time gcd computation and modular inversion", 2019),
// batched as libsecp256k1 does it. A run of N divsteps depends only on the
// low N bits of f and g, so it is found on single words and gives a 2x2
// matrix, which is then applied to the full f and g and to the two
// cofactors d and e (d x = f, e x = g modulo m, with the division by 2^N
// made exact by adding a multiple of m). The number of divsteps is fixed by
// m's bit length: their bound for inputs of d bits, ⌊(49d + 57) / 17⌋
// (⌊(49d + 80) / 17⌋ below 46 bits), after which g is zero and f is
// ±gcd. Every step is computed with masks; nothing branches on the values
// or reads memory at an address they choose, m's included (an RSA prime
// is as secret as the value inverted modulo it).
//
// Numbers are held in limbs of K bits (62 on limbs of 64 bits with a
// 128-bit product, 30 otherwise), all below 2^K but the top one, which
// is signed and carries the sign of the whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/limbs_internal.h"

namespace mp::detail {

// Limbs of 62 bits in 64, with 128-bit products.
#if defined(TK_MP_HAVE_U128)
struct Signed62 {
  using S = int64_t;
  using U = uint64_t;
  __extension__ typedef __int128 W;
  static constexpr int kBits = 62;
};
#endif
// Limbs of 30 bits in 32, with 64-bit products.
struct Signed30 {
  using S = int32_t;
  using U = uint32_t;
  using W = int64_t;
  static constexpr int kBits = 30;
};

// The largest modulus, in 32-bit words.
inline constexpr int32_t kInverseMaxWords = 150;

// The divsteps that bring g to zero for inputs of `bits` bits.
constexpr int32_t divsteps_for(int32_t bits) {
  return bits < 46 ? (49 * bits + 80) / 17 : (49 * bits + 57) / 17;
}

template <class T>
class SafeGcd {
 public:
  using S = typename T::S;
  using U = typename T::U;
  using W = typename T::W;
  static constexpr int K = T::kBits;
  static constexpr U kMask = (U{1} << K) - 1;
  // Limbs for a value of up to 150 words and two bits more (sign, and the
  // cofactors' range of (-2m, m)).
  static constexpr std::size_t kMaxLimbs = (32 * kInverseMaxWords + 2) / K + 1;
  using Limbs = std::array<S, kMaxLimbs>;

  // For an odd m of `words` words (the top one may be zero) and `bits`
  // bits at most.
  SafeGcd(const uint32_t* m, int32_t words, int32_t bits)
      : words_(words), n_(static_cast<std::size_t>(bits + 2) / K + 1), batches_(0) {
    from_words(m_, m, words);
    // m^-1 mod 2^K by Newton's iteration from m (correct to 3 bits).
    U inv = static_cast<U>(m_[0]);
    for (int i = 0; i < 5; ++i) inv = static_cast<U>(inv * (2 - static_cast<U>(m_[0]) * inv));
    m_inv_ = inv & kMask;
    batches_ = (divsteps_for(bits) + K - 1) / K;
  }

  // r = a^-1 mod m for an a of `words` words; all ones when gcd(a, m) = 1,
  // else zero (r is then zero too).
  U invert(uint32_t* r, const uint32_t* a) const {
    Limbs f = m_, g{}, d{}, e{};
    from_words(g, a, words_);
    e[0] = 1;
    run(f, g, &d, &e);
    // g is zero now and f = ±gcd(a, m): invertible when f is 1 or -1.
    const U minus_one = is_minus_one(f);
    const U ok = is_one(f) | minus_one;
    normalize(d, minus_one);
    for (std::size_t i = 0; i < n_; ++i) d[i] &= static_cast<S>(ok);
    to_words(r, d);
    wipe(f);
    wipe(g);
    wipe(d);
    wipe(e);
    return ok;
  }

  // r = gcd(a, m) for an a of `words` words (gcd(0, m) = m).
  void gcd(uint32_t* r, const uint32_t* a) const {
    Limbs f = m_, g{};
    from_words(g, a, words_);
    run(f, g, nullptr, nullptr);
    // f = ±gcd: negated where its top limb is negative.
    const U negative = pk::ct::value_barrier(static_cast<U>(f[n_ - 1] >> (8 * sizeof(S) - 1)));
    for (std::size_t i = 0; i < n_; ++i)
      f[i] = static_cast<S>((static_cast<U>(f[i]) ^ negative) - negative);
    carry(f);
    to_words(r, f);
    wipe(f);
    wipe(g);
  }

 private:
  // Every batch of divsteps on f and g, and on the cofactors d and e when
  // given.
  void run(Limbs& f, Limbs& g, Limbs* d, Limbs* e) const {
    S eta = -1;
    for (int32_t i = 0; i < batches_; ++i) {
      Matrix t;
      eta = divsteps(eta, static_cast<U>(f[0]), static_cast<U>(g[0]), t);
      if (d != nullptr) update_de(*d, *e, t);
      update_fg(f, g, t);
    }
  }

  // The transition of a batch of K divsteps: 2^K (f', g') = (u f + v g,
  // q f + r g), each entry at most 2^K in magnitude.
  struct Matrix {
    S u, v, q, r;
  };

  // Masks are kept opaque to the compiler (pk::ct::value_barrier), so that
  // it cannot turn them back into branches.
  static U mask_of(U bit) { return pk::ct::value_barrier(static_cast<U>(0 - (bit & 1))); }

  // K divsteps on the low bits of f and g (the original divstep, with
  // eta = -delta, starting from -1): when delta > 0 and g is odd,
  // (delta, f, g) = (1 - delta, g, (g - f) / 2); else when g is odd
  // (1 + delta, f, (g + f) / 2); else (1 + delta, f, g / 2). Both choices
  // are masks: f is negated into g's sum where delta > 0, and g's new
  // value added back into f where it also was odd (libsecp256k1's form).
  static S divsteps(S eta, U f, U g, Matrix& t) {
    U u = 1, v = 0, q = 0, r = 1;
    constexpr int kSignShift = 8 * static_cast<int>(sizeof(S)) - 1;
    for (int i = 0; i < K; ++i) {
      U c1 = pk::ct::value_barrier(static_cast<U>(eta >> kSignShift));  // delta > 0
      const U c2 = mask_of(g);                                          // g odd
      const U x = (f ^ c1) - c1;
      const U y = (u ^ c1) - c1;
      const U z = (v ^ c1) - c1;
      g += x & c2;
      q += y & c2;
      r += z & c2;
      c1 &= c2;
      eta = static_cast<S>((static_cast<U>(eta) ^ c1) - (c1 + 1));
      f += g & c1;
      u += q & c1;
      v += r & c1;
      g >>= 1;
      u <<= 1;
      v <<= 1;
    }
    t = {static_cast<S>(u), static_cast<S>(v), static_cast<S>(q), static_cast<S>(r)};
    return eta;
  }

  // (f, g) = (u f + v g, q f + r g) / 2^K, exact.
  void update_fg(Limbs& f, Limbs& g, const Matrix& t) const {
    W cf = static_cast<W>(t.u) * f[0] + static_cast<W>(t.v) * g[0];
    W cg = static_cast<W>(t.q) * f[0] + static_cast<W>(t.r) * g[0];
    cf >>= K;
    cg >>= K;
    for (std::size_t i = 1; i < n_; ++i) {
      cf += static_cast<W>(t.u) * f[i] + static_cast<W>(t.v) * g[i];
      cg += static_cast<W>(t.q) * f[i] + static_cast<W>(t.r) * g[i];
      f[i - 1] = static_cast<S>(static_cast<U>(cf) & kMask);
      g[i - 1] = static_cast<S>(static_cast<U>(cg) & kMask);
      cf >>= K;
      cg >>= K;
    }
    f[n_ - 1] = static_cast<S>(cf);
    g[n_ - 1] = static_cast<S>(cg);
  }

  // (d, e) = (u d + v e, q d + r e) / 2^K modulo m, for d and e in
  // (-2m, m), which they stay in: the multiple of m that makes each sum
  // divisible by 2^K is chosen from its low limb, and starts from u or q
  // (v or r) where d (e) is negative.
  void update_de(Limbs& d, Limbs& e, const Matrix& t) const {
    const std::size_t top = n_ - 1;
    const U sd = pk::ct::value_barrier(static_cast<U>(d[top] >> (8 * sizeof(S) - 1)));
    const U se = pk::ct::value_barrier(static_cast<U>(e[top] >> (8 * sizeof(S) - 1)));
    U md = (static_cast<U>(t.u) & sd) + (static_cast<U>(t.v) & se);
    U me = (static_cast<U>(t.q) & sd) + (static_cast<U>(t.r) & se);
    W cd = static_cast<W>(t.u) * d[0] + static_cast<W>(t.v) * e[0];
    W ce = static_cast<W>(t.q) * d[0] + static_cast<W>(t.r) * e[0];
    md -= (m_inv_ * static_cast<U>(cd) + md) & kMask;
    me -= (m_inv_ * static_cast<U>(ce) + me) & kMask;
    const auto smd = static_cast<S>(md);
    const auto sme = static_cast<S>(me);
    cd += static_cast<W>(m_[0]) * smd;
    ce += static_cast<W>(m_[0]) * sme;
    cd >>= K;
    ce >>= K;
    for (std::size_t i = 1; i < n_; ++i) {
      cd += static_cast<W>(t.u) * d[i] + static_cast<W>(t.v) * e[i] + static_cast<W>(m_[i]) * smd;
      ce += static_cast<W>(t.q) * d[i] + static_cast<W>(t.r) * e[i] + static_cast<W>(m_[i]) * sme;
      d[i - 1] = static_cast<S>(static_cast<U>(cd) & kMask);
      e[i - 1] = static_cast<S>(static_cast<U>(ce) & kMask);
      cd >>= K;
      ce >>= K;
    }
    d[top] = static_cast<S>(cd);
    e[top] = static_cast<S>(ce);
  }

  static U zero_mask(U diff) {
    return mask_of(static_cast<U>(((diff | (0 - diff)) >> (8 * sizeof(U) - 1)) ^ 1));
  }
  // All ones when x is 1: limbs (1, 0, ..., 0).
  U is_one(const Limbs& x) const {
    U diff = static_cast<U>(x[0]) ^ 1;
    for (std::size_t i = 1; i < n_; ++i) diff |= static_cast<U>(x[i]);
    return zero_mask(diff);
  }
  // All ones when x is -1: every limb below the top all K-bit ones, the top
  // one -1.
  U is_minus_one(const Limbs& x) const {
    U diff = static_cast<U>(x[n_ - 1]) ^ static_cast<U>(~U{0});
    for (std::size_t i = 0; i + 1 < n_; ++i) diff |= static_cast<U>(x[i]) ^ kMask;
    return zero_mask(diff);
  }

  // d from (-2m, m) into [0, m), negated first when `negate` is all ones
  // (f was -1): add m if negative, negate, add m if still negative, with
  // the limbs brought back into range after each step.
  void normalize(Limbs& d, U negate) const {
    const std::size_t top = n_ - 1;
    U add = pk::ct::value_barrier(static_cast<U>(d[top] >> (8 * sizeof(S) - 1)));
    for (std::size_t i = 0; i < n_; ++i) d[i] += static_cast<S>(static_cast<U>(m_[i]) & add);
    for (std::size_t i = 0; i < n_; ++i)
      d[i] = static_cast<S>((static_cast<U>(d[i]) ^ negate) - negate);
    carry(d);
    add = pk::ct::value_barrier(static_cast<U>(d[top] >> (8 * sizeof(S) - 1)));
    for (std::size_t i = 0; i < n_; ++i) d[i] += static_cast<S>(static_cast<U>(m_[i]) & add);
    carry(d);
  }

  // Limbs below the top back into [0, 2^K), their excess carried up.
  void carry(Limbs& x) const {
    for (std::size_t i = 0; i + 1 < n_; ++i) {
      x[i + 1] += x[i] >> K;
      x[i] = static_cast<S>(static_cast<U>(x[i]) & kMask);
    }
  }

  // Between 32-bit words and K-bit limbs (non-negative values).
  void from_words(Limbs& x, const uint32_t* w, int32_t words) const {
    x.fill(0);
    for (int32_t i = 0; i < words; ++i) {
      const std::size_t bit = 32 * static_cast<std::size_t>(i);
      const std::size_t limb = bit / K;
      const int shift = static_cast<int>(bit % K);
      x[limb] |= static_cast<S>((static_cast<U>(w[i]) << shift) & kMask);
      if (shift + 32 > K && limb + 1 < kMaxLimbs)
        x[limb + 1] |= static_cast<S>((static_cast<U>(w[i]) >> (K - shift)) & kMask);
      if (shift + 32 > 2 * K && limb + 2 < kMaxLimbs)
        x[limb + 2] |= static_cast<S>(static_cast<U>(w[i]) >> (2 * K - shift));
    }
  }
  void to_words(uint32_t* w, const Limbs& x) const {
    for (int32_t i = 0; i < words_; ++i) {
      const std::size_t bit = 32 * static_cast<std::size_t>(i);
      const std::size_t limb = bit / K;
      const int shift = static_cast<int>(bit % K);
      uint64_t v = static_cast<U>(x[limb]) >> shift;
      if (limb + 1 < n_) v |= static_cast<uint64_t>(static_cast<U>(x[limb + 1])) << (K - shift);
      if (shift + 32 > 2 * K && limb + 2 < n_)
        v |= static_cast<uint64_t>(static_cast<U>(x[limb + 2])) << (2 * K - shift);
      w[i] = static_cast<uint32_t>(v);
    }
  }

  static void wipe(Limbs& x) { plat::secure_wipe(x.data(), sizeof(x)); }

  int32_t words_;
  std::size_t n_;
  int32_t batches_;
  Limbs m_{};
  U m_inv_;
};

// r = a^-1 mod m (odd m of `words` words, a < m, both at that width, m of
// at most `bits` bits) with the build's widest limbs; all ones when a is
// invertible, else zero with r zero.
uint32_t invert_odd(uint32_t* r, const uint32_t* a, const uint32_t* m, int32_t words, int32_t bits);

}  // namespace mp::detail
