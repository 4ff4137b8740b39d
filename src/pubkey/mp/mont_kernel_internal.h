// The exponentiation engine behind MP_ModExp: Montgomery arithmetic on
// limbs of 64 bits where the compiler has a 128-bit product (32 bits
// otherwise), and a window driver shared with the classic method for even
// moduli.
//
// The caller says whether the exponent is secret. A secret exponent (a
// private key, a nonce) is scanned in fixed windows over a public bound of
// its length: the same squarings and multiplications whatever its bits and
// its actual length, every window-table entry read for each lookup, and
// each Montgomery product ending with a subtraction selected by a mask,
// not a branch. A public exponent (65537, the scalars of a verification)
// takes the fast path: the plain binary method below 18 bits, fixed
// windows over its own length above.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mont_adx_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/select_avx2_internal.h"

namespace mp::detail {

// The largest modulus the engine takes, in 32-bit words (4800 bits).
inline constexpr int32_t kExpMaxWords = 150;

// The widest limb the build computes on: 64 bits where the compiler has a
// 128-bit product, else 32.
#if defined(TK_MP_HAVE_U128)
using KernelLimb = uint64_t;
#else
using KernelLimb = uint32_t;
#endif

// What the exponent of an exponentiation is.
enum class Exponent {
  kPublic,
  kSecret,
};

// Window width for an exponent of k bits (for a secret one, k is the
// bound): 1 is the binary method, which a secret exponent never takes.
constexpr int window_bits(int32_t k, Exponent kind = Exponent::kPublic) {
  if (k < 18 && kind == Exponent::kPublic) return 1;
  if (k < 128) return 3;
  if (k < 256) return 4;
  return 5;
}

// Bits [pos, pos + width) of the exponent's words (width <= 8).
inline uint32_t exponent_bits(const uint32_t* e, int32_t en, int32_t pos, int width) {
  const int32_t i = pos / 32;
  const int shift = pos % 32;
  uint64_t v = e[i] >> shift;
  if (shift + width > 32 && i + 1 < en) v |= uint64_t{e[i + 1]} << (32 - shift);
  return static_cast<uint32_t>(v) & ((1u << width) - 1);
}

// r = x - m when x + top R >= m, else x, for x + top R < 2m; the choice is
// made by a mask, not a branch. r and x do not overlap.
template <class L>
void mont_final_subtract(L* r, const L* x, L top, const L* m, std::size_t n) {
  const L borrow = sub_n(r, x, m, n);
  const L keep = pk::ct::mask_of_bit<L>(borrow & ~top);  // all ones: x - m went below 0
  pk::ct::copy_if(keep, r, x, n);
}

// A three-limb accumulator for the column sums of a product.
template <class L>
struct Column {
  L t0 = 0, t1 = 0, t2 = 0;

  void add_product(L a, L b) {
    const Wide<L> p = static_cast<Wide<L>>(a) * b;
    const Wide<L> s = ((static_cast<Wide<L>>(t1) << kLimbBits<L>) | t0) + p;
    t2 += s < p ? 1 : 0;
    t0 = lo<L>(s);
    t1 = hi<L>(s);
  }
  // Moves on to the next column: the sum drops its low limb.
  void next() {
    t0 = t1;
    t1 = t2;
    t2 = 0;
  }
};

// Montgomery arithmetic modulo an odd m of n limbs, R = 2^(limb bits x n).
template <class L>
class Montgomery {
 public:
  using Limb = L;
  static constexpr std::size_t kMaxLimbs = kExpMaxWords * sizeof(uint32_t) / sizeof(L);
  static constexpr std::size_t kRowsFromLimbs = 8;

  // For a public m (top word nonzero): R^2 mod m by long division, whose
  // time follows m, unless rr brings it (as rr_words() gave it for the same
  // m): the division costs a third of an exponentiation by 65537, so a key
  // keeps it.
  Montgomery(const uint32_t* m, int32_t words, const uint32_t* rr = nullptr)
      : n_(limbs_for(words)), rows_(use_rows(n_)) {
    to_limbs(m_.data(), m, words);
    minv_ = neg_inverse(m_[0]);
    if (rr != nullptr) {
      to_limbs(rr_.data(), rr, words);
      return;
    }
    // R^2 mod m from the division of R^2 itself: a one above 2n zero limbs.
    std::array<uint32_t, 2 * kExpMaxWords + 3> r2{};
    std::array<uint32_t, kExpMaxWords> rem{};
    const int32_t r2_words = static_cast<int32_t>(2 * n_ * (sizeof(L) / 4));
    r2[static_cast<std::size_t>(r2_words)] = 1;
    divmod_words(nullptr, rem.data(), r2.data(), r2_words + 1, m, words);
    to_limbs(rr_.data(), rem.data(), words);
  }
  // For a secret m (an RSA prime; top word nonzero): R^2 mod m in time
  // that depends only on m's size.
  struct SecretModulus {};
  Montgomery(const uint32_t* m, int32_t words, SecretModulus)
      : n_(limbs_for(words)), rows_(use_rows(n_)) {
    to_limbs(m_.data(), m, words);
    minv_ = neg_inverse(m_[0]);
    secret_rr();
  }
  Montgomery(const Montgomery&) = delete;
  Montgomery& operator=(const Montgomery&) = delete;
  ~Montgomery() {
    plat::secure_wipe(m_.data(), sizeof(m_));
    plat::secure_wipe(rr_.data(), sizeof(rr_));
    plat::secure_wipe(u_.data(), sizeof(u_));
    plat::secure_wipe(x_.data(), sizeof(x_));
    plat::secure_wipe(t_.data(), sizeof(t_));
  }

  std::size_t limbs() const { return n_; }
  const L* modulus() const { return m_.data(); }
  // R^2 mod m in `words` 32-bit words (m's count), for keeping.
  void rr_words(uint32_t* out, int32_t words) const { from_limbs(out, words, rr_.data()); }

  // r = a b R^-1 mod m for a, b < m; r may be a or b. The product and its
  // reduction are summed column by column (product scanning): column k
  // takes a[i] b[k-i] and u[i] m[k-i], and while k < n its low limb fixes
  // the reduction multiplier u[k] that clears it.
  void mul(L* r, const L* a, const L* b) {
#if TK_X86_FAST_PATHS
    if constexpr (sizeof(L) == 8) {
      if (rows_) {
        mul_n<L, AdxRow>(t_.data(), a, n_, b, n_);
        return reduce_rows(r);
      }
    }
#endif
    const std::size_t n = n_;
    const L* m = m_.data();
    L* u = u_.data();
    L* x = x_.data();
    Column<L> c;
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t i = 0; i < k; ++i) {
        c.add_product(a[i], b[k - i]);
        c.add_product(u[i], m[k - i]);
      }
      c.add_product(a[k], b[0]);
      u[k] = static_cast<L>(c.t0 * minv_);
      c.add_product(u[k], m[0]);
      c.next();
    }
    for (std::size_t k = n; k < 2 * n - 1; ++k) {
      for (std::size_t i = k - n + 1; i < n; ++i) {
        c.add_product(a[i], b[k - i]);
        c.add_product(u[i], m[k - i]);
      }
      x[k - n] = c.t0;
      c.next();
    }
    x[n - 1] = c.t0;
    mont_final_subtract(r, x, c.t1, m, n);
  }
  void sqr(L* r, const L* a) {
#if TK_X86_FAST_PATHS
    if constexpr (sizeof(L) == 8) {
      if (rows_) {
        sqr_n<L, AdxRow>(t_.data(), a, n_);
        return reduce_rows(r);
      }
    }
#endif
    mul(r, a, a);
  }
  // r = a R mod m, for a < m.
  void to_form(L* r, const L* a) { mul(r, a, rr_.data()); }
  // r = R mod m, the form of 1.
  void one(L* r) { mul(r, rr_.data(), unit().data()); }
  // r = a R^-1 mod m.
  void from_form(L* r, const L* a) { mul(r, a, unit().data()); }

  // Between 32-bit words (little-endian) and limbs; the limbs beyond the
  // words are zero.
  static std::size_t limbs_for(int32_t words) {
    return (static_cast<std::size_t>(words) * 4 + sizeof(L) - 1) / sizeof(L);
  }
  void to_limbs(L* r, const uint32_t* w, int32_t words) const {
    std::fill(r, r + n_, L{0});
    for (int32_t i = 0; i < words; ++i) {
      const auto k = static_cast<std::size_t>(i) * 4;
      r[k / sizeof(L)] |= static_cast<L>(static_cast<L>(w[i]) << (8 * (k % sizeof(L))));
    }
  }
  void from_limbs(uint32_t* w, int32_t words, const L* a) const {
    for (int32_t i = 0; i < words; ++i) {
      const auto k = static_cast<std::size_t>(i) * 4;
      w[i] = static_cast<uint32_t>(a[k / sizeof(L)] >> (8 * (k % sizeof(L))));
    }
  }

 private:
  // Whether products go by rows with the ADX row step (product and square
  // first, then the reduction) instead of by columns. Below eight limbs (the
  // prime curve's field) the rows' set-up costs more than it saves.
  static bool use_rows([[maybe_unused]] std::size_t n) {
#if TK_X86_FAST_PATHS
    return sizeof(L) == 8 && n >= kRowsFromLimbs && adx_usable();
#else
    return false;
#endif
  }

#if TK_X86_FAST_PATHS
  // r = t R^-1 mod m for the product t_ of two values below m.
  void reduce_rows(L* r) {
    const L top = n_ % 4 == 0 ? AdxRow::reduce4(t_.data(), m_.data(), n_, minv_)
                              : mont_reduce<L, AdxRow>(t_.data(), m_.data(), n_, minv_);
    mont_final_subtract(r, t_.data() + n_, top, m_.data(), n_);
  }
#endif

  // R^2 mod m with masks: R mod m from R - m by at most one subtraction of
  // each m 2^j, j from the limb width down (the top limb of m is nonzero,
  // so (R - m) / m is below 2^(limb width)); then 2^t R by t doublings and
  // R^2 = R 2^(t 2^s) by s Montgomery squarings, where t 2^s is the bit
  // count of R (t odd).
  void secret_rr() {
    const std::size_t n = n_;
    std::array<L, kMaxLimbs + 1> x{}, t{}, d{};
    sub_n(x.data(), x.data(), m_.data(), n);  // R - m, as n limbs
    for (int j = kLimbBits<L> - 1; j >= 0; --j) {
      std::copy(m_.data(), m_.data() + n, t.data());
      t[n] = shift_left(t.data(), t.data(), n, j);
      const L borrow = sub_n(d.data(), x.data(), t.data(), n + 1);
      pk::ct::copy_if(pk::ct::mask_of_bit<L>(borrow ^ 1), x.data(), d.data(), n + 1);
    }
    std::size_t bits = n * kLimbBits<L>;
    int squarings = 0;
    while (bits % 2 == 0) {
      bits /= 2;
      ++squarings;
    }
    for (std::size_t i = 0; i < bits; ++i) {  // x = 2x mod m, for x < m
      x[n] = shift_left(x.data(), x.data(), n, 1);
      const L borrow = sub_n(d.data(), x.data(), m_.data(), n);
      const L keep = pk::ct::mask_of_bit<L>(borrow & ~x[n]);  // 2x < m
      x[n] = 0;
      pk::ct::copy_if(static_cast<L>(~keep), x.data(), d.data(), n);
    }
    for (int i = 0; i < squarings; ++i) mul(x.data(), x.data(), x.data());
    std::copy(x.data(), x.data() + n, rr_.data());
    plat::secure_wipe(x.data(), sizeof(x));
    plat::secure_wipe(t.data(), sizeof(t));
    plat::secure_wipe(d.data(), sizeof(d));
  }

  static std::array<L, kMaxLimbs> unit() {
    std::array<L, kMaxLimbs> one{};
    one[0] = 1;
    return one;
  }

  std::size_t n_;
  bool rows_;
  L minv_;
  std::array<L, kMaxLimbs> m_{};
  std::array<L, kMaxLimbs> rr_{};
  std::array<L, kMaxLimbs> u_{};
  std::array<L, kMaxLimbs> x_{};
  std::array<L, 2 * kMaxLimbs> t_{};  // a product being reduced by rows
};

// r = entry `index` of the window table, every entry read (with AVX2 where
// the processor has it, for 64-bit limbs).
template <class L>
inline void table_select(L* r, const L* table, std::size_t entries, std::size_t n,
                         std::size_t index) {
#if TK_X86_FAST_PATHS
  if constexpr (sizeof(L) == 8) {
    if (avx2_usable()) {
      select_entry_avx2(reinterpret_cast<uint64_t*>(r), reinterpret_cast<const uint64_t*>(table),
                        entries, n, index);
      return;
    }
  }
#endif
  pk::ct::select_entry(r, table, entries, n, index);
}

// acc = g^e in the arithmetic's own form: `Arith` gives limbs(), mul, sqr,
// to_form, one. g is in the arithmetic's limbs; e is read as k >= 1 bits
// (its length, or the bound of a secret one) from en words, which cover
// them. Here g is already in the arithmetic's form (acc may be g).
template <class Arith>
void window_power_in_form(Arith& ar, typename Arith::Limb* acc, const typename Arith::Limb* g,
                          const uint32_t* e, int32_t en, int32_t k, Exponent kind) {
  using L = typename Arith::Limb;
  const std::size_t n = ar.limbs();
  const int w = window_bits(k, kind);
  std::array<L, Arith::kMaxLimbs> base{};
  plat::WipeOnExit wipe_base(base.data(), sizeof(base));
  std::copy(g, g + n, base.data());
  if (w == 1) {
    std::copy(base.data(), base.data() + n, acc);
    for (int32_t i = k - 2; i >= 0; --i) {
      ar.sqr(acc, acc);
      if (exponent_bits(e, en, i, 1) != 0) ar.mul(acc, acc, base.data());
    }
    return;
  }
  const std::size_t entries = std::size_t{1} << w;
  std::array<L, 32 * Arith::kMaxLimbs> table{};
  plat::WipeOnExit wipe_table(table.data(), sizeof(table));
  ar.one(table.data());
  std::copy(base.data(), base.data() + n, table.data() + n);
  for (std::size_t i = 2; i < entries; ++i)
    ar.mul(table.data() + i * n, table.data() + (i - 1) * n, base.data());

  int32_t pos = (k - 1) / w * w;
  table_select(acc, table.data(), entries, n, exponent_bits(e, en, pos, w));
  while (pos > 0) {
    pos -= w;
    for (int s = 0; s < w; ++s) ar.sqr(acc, acc);
    table_select(base.data(), table.data(), entries, n, exponent_bits(e, en, pos, w));
    ar.mul(acc, acc, base.data());
  }
}

// The same for g in plain limbs.
template <class Arith>
void window_power(Arith& ar, typename Arith::Limb* acc, const typename Arith::Limb* g,
                  const uint32_t* e, int32_t en, int32_t k, Exponent kind) {
  using L = typename Arith::Limb;
  std::array<L, Arith::kMaxLimbs> base{};
  plat::WipeOnExit wipe_base(base.data(), sizeof(base));
  ar.to_form(base.data(), g);
  window_power_in_form(ar, acc, base.data(), e, en, k, kind);
}

// The windows of a public exponent for the joint power: digit[i] is the
// odd value of the window whose lowest bit is bit i, 0 where none ends.
// Windows are at most w bits, taken from the top (sliding windows), so each
// costs one product with an odd power of the base.
class SlidingDigits {
 public:
  static constexpr int32_t kMaxBits = kExpMaxWords * 32;

  SlidingDigits(const uint32_t* e, int32_t en, int32_t k, int w) : bits_(k) {
    digit_.fill(0);
    int32_t i = k - 1;
    while (i >= 0) {
      if (exponent_bits(e, en, i, 1) == 0) {
        --i;
        continue;
      }
      int32_t low = std::max(i - w + 1, int32_t{0});
      while (exponent_bits(e, en, low, 1) == 0) ++low;
      digit_[static_cast<std::size_t>(low)] =
          static_cast<uint8_t>(exponent_bits(e, en, low, static_cast<int>(i - low + 1)));
      i = low - 1;
    }
  }

  int32_t bits() const { return bits_; }
  uint32_t at(int32_t i) const { return i < bits_ ? digit_[static_cast<std::size_t>(i)] : 0; }

 private:
  int32_t bits_;
  std::array<uint8_t, kMaxBits> digit_;
};

// Window width of the joint power for an exponent of k bits.
constexpr int joint_window_bits(int32_t k) {
  if (k < 32) return 2;
  if (k < 96) return 3;
  return 4;
}

// The odd powers g, g^3, ..., g^(2^w - 1) in the arithmetic's form.
template <class Arith>
void odd_powers(Arith& ar, typename Arith::Limb* table, const typename Arith::Limb* g, int w) {
  using L = typename Arith::Limb;
  const std::size_t n = ar.limbs();
  std::array<L, Arith::kMaxLimbs> square{};
  ar.to_form(table, g);
  ar.sqr(square.data(), table);
  for (std::size_t i = 1; i < (std::size_t{1} << (w - 1)); ++i)
    ar.mul(table + i * n, table + (i - 1) * n, square.data());
}

// acc = g1^e1 g2^e2 in the arithmetic's form, for public exponents of k1
// and k2 bits (0 for a zero exponent): both are scanned together from the
// top, so the squarings are shared and each exponent adds only its
// windows' products. The time follows both exponents.
template <class Arith>
void joint_window_power(Arith& ar, typename Arith::Limb* acc, const typename Arith::Limb* g1,
                        const uint32_t* e1, int32_t en1, int32_t k1, const typename Arith::Limb* g2,
                        const uint32_t* e2, int32_t en2, int32_t k2) {
  using L = typename Arith::Limb;
  constexpr std::size_t kEntries = 8;  // 2^(w - 1) for the widest window
  const std::size_t n = ar.limbs();
  const int w1 = joint_window_bits(k1);
  const int w2 = joint_window_bits(k2);
  const SlidingDigits d1(e1, en1, k1, w1);
  const SlidingDigits d2(e2, en2, k2, w2);
  std::array<L, kEntries * Arith::kMaxLimbs> t1{}, t2{};
  if (k1 > 0) odd_powers(ar, t1.data(), g1, w1);
  if (k2 > 0) odd_powers(ar, t2.data(), g2, w2);
  bool started = false;
  auto take = [&](const L* table, uint32_t digit) {
    const L* entry = table + (digit >> 1) * n;
    if (started) {
      ar.mul(acc, acc, entry);
    } else {
      std::copy(entry, entry + n, acc);
      started = true;
    }
  };
  for (int32_t i = std::max(k1, k2) - 1; i >= 0; --i) {
    if (started) ar.sqr(acc, acc);
    if (const uint32_t d = d1.at(i); d != 0) take(t1.data(), d);
    if (const uint32_t d = d2.at(i); d != 0) take(t2.data(), d);
  }
  if (!started) ar.one(acc);
}

// out[0..words-1] = g^e mod m for odd m of `words` words (top word nonzero,
// words <= kExpMaxWords), g < m of at most `words` words, and e read as k >= 1
// bits from en words (see window_power); rr as for Montgomery.
template <class L>
void mont_power(uint32_t* out, const uint32_t* g, int32_t gn, const uint32_t* e, int32_t en,
                int32_t k, const uint32_t* m, int32_t words, Exponent kind,
                const uint32_t* rr = nullptr) {
  Montgomery<L> ar(m, words, rr);
  std::array<L, Montgomery<L>::kMaxLimbs> base{};
  std::array<L, Montgomery<L>::kMaxLimbs> acc{};
  plat::WipeOnExit wipe_base(base.data(), sizeof(base));
  plat::WipeOnExit wipe_acc(acc.data(), sizeof(acc));
  ar.to_limbs(base.data(), g, gn);
  window_power(ar, acc.data(), base.data(), e, en, k, kind);
  ar.from_form(acc.data(), acc.data());
  ar.from_limbs(out, words, acc.data());
}

// out[0..words-1] = g1^e1 g2^e2 mod m for odd m of `words` words, g1 and
// g2 below m of `words` words, and public exponents of k1 and k2 bits (0
// for zero) in en1 and en2 words; rr as for Montgomery.
template <class L>
void mont_joint_power(uint32_t* out, const uint32_t* g1, const uint32_t* e1, int32_t en1,
                      int32_t k1, const uint32_t* g2, const uint32_t* e2, int32_t en2, int32_t k2,
                      const uint32_t* m, int32_t words, const uint32_t* rr = nullptr) {
  Montgomery<L> ar(m, words, rr);
  std::array<L, Montgomery<L>::kMaxLimbs> b1{}, b2{}, acc{};
  ar.to_limbs(b1.data(), g1, words);
  ar.to_limbs(b2.data(), g2, words);
  joint_window_power(ar, acc.data(), b1.data(), e1, en1, k1, b2.data(), e2, en2, k2);
  ar.from_form(acc.data(), acc.data());
  ar.from_limbs(out, words, acc.data());
}

}  // namespace mp::detail
