// What the tests against GMP share: GMP integers made from ours, operands
// built to reach the arithmetic's corner cases, and the check of a result.
// GMP's header still names its own integer type MP_INT, for sources of its
// first version; keep that name out of the way of ours.
#pragma once

#define MP_INT gmp_legacy_MP_INT
#include <gmp.h>
#undef MP_INT

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_values.h"

namespace tk_test {

class Z {
 public:
  Z() { mpz_init(z_); }
  explicit Z(const MP_INT* a) : Z() {
    if (a->used > 0)
      mpz_import(z_, static_cast<std::size_t>(a->used), -1, sizeof(uint32_t), 0, 0, a->words);
    if (a->sign != 0) mpz_neg(z_, z_);
  }
  Z(const Z&) = delete;
  Z& operator=(const Z&) = delete;
  ~Z() { mpz_clear(z_); }
  operator mpz_ptr() { return z_; }
  operator mpz_srcptr() const { return z_; }
  int sign() const { return mpz_sgn(z_); }
  std::string hex() const {
    std::string s(mpz_sizeinbase(z_, 16) + 2, '\0');
    mpz_get_str(s.data(), 16, z_);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
  }

 private:
  mpz_t z_;
};

// Operands that reach the arithmetic's corner cases often.
class Operands {
 public:
  explicit Operands(uint64_t seed) : rng_(seed) {}

  uint32_t word() {
    static constexpr uint32_t kEdges[] = {0,           1,           2,           0x7FFFFFFFu,
                                          0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x00010000u};
    if (rng_() % 2 == 0) return kEdges[rng_() % std::size(kEdges)];
    return static_cast<uint32_t>(rng_());
  }
  int32_t below(int32_t n) { return static_cast<int32_t>(rng_() % static_cast<uint64_t>(n)); }

  // n words (top word forced nonzero), sign random when `signed_value`.
  MpValue exactly(int32_t n, bool signed_value = true) {
    std::vector<uint32_t> w(static_cast<std::size_t>(n));
    for (auto& x : w) x = word();
    if (n > 0 && w.back() == 0) w.back() = 1 + static_cast<uint32_t>(rng_() % 0xFFFFFFFEu);
    const uint32_t sign = (signed_value && n > 0) ? static_cast<uint32_t>(rng_() & 1) : 0;
    return MpValue::of_words(sign, w);
  }

  // 0 to max words; now and then zero in one of its forms, or with high
  // zero words left on.
  MpValue any(int32_t max_words = 74, bool signed_value = true) {
    switch (rng_() % 16) {
      case 0:
        return MpValue::raw(0, {});
      case 1:
        return MpValue::raw(0, {0});
      case 2:
        return MpValue::raw(1, {0});
      case 3: {
        MpValue v = exactly(1 + below(max_words), signed_value);
        auto w = v.words();
        w.push_back(0);
        w.push_back(0);
        return MpValue::of_words(v.get()->sign, w);
      }
      default:
        return exactly(1 + below(max_words), signed_value);
    }
  }

  // A non-negative value of exactly `bits` bits.
  MpValue with_bits(int32_t bits) {
    std::vector<uint32_t> w(static_cast<std::size_t>((bits + 31) / 32));
    for (auto& x : w) x = word();
    if (bits % 32 != 0) w.back() &= (1u << (bits % 32)) - 1;
    w.back() |= 1u << ((bits - 1) % 32);
    return MpValue::of_words(0, w);
  }

  uint64_t next() { return rng_(); }

 private:
  std::mt19937_64 rng_;
};

// The result checked against GMP's, and in normal form.
inline void expect_value(const MpValue& ours, const Z& theirs, const std::string& what) {
  EXPECT_EQ(ours.hex(), theirs.hex()) << what;
  EXPECT_TRUE(tk_test::is_normal(ours)) << what;
}

inline std::string show(const MpValue& a, const MpValue& b) {
  return "a=" + a.hex() + " b=" + b.hex();
}

}  // namespace tk_test
