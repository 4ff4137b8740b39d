// Arithmetic on secret values modulo an odd modulus: the private keys,
// nonces and their inverses of the signature schemes, the halves of an RSA
// private operation. Every value is held at the modulus's full width, in
// Montgomery form, and every operation runs the same instructions and reads
// the same memory whatever the values are: products through the
// Montgomery kernel's masked final subtraction, sums and differences with
// masked corrections, inverses by the divsteps of safegcd_internal.h. The
// time depends on the modulus's size (and, for a public modulus, on its
// value) and on the public widths the caller names, never on the secrets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "plat/secure.h"
#include "pubkey/mp/mont_kernel_internal.h"
#include "pubkey/mp/mp_int.h"

namespace mp::detail {

class OddModulus {
 public:
  using Limb = KernelLimb;
  static constexpr std::size_t kMaxLimbs = Montgomery<Limb>::kMaxLimbs;

  // A residue in Montgomery form (a R mod m), wiped when it goes.
  class Value {
   public:
    Value() = default;
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { plat::secure_wipe(l_.data(), sizeof(l_)); }
    Limb* data() { return l_.data(); }
    const Limb* data() const { return l_.data(); }

   private:
    std::array<Limb, kMaxLimbs> l_{};
  };

  // Whether the modulus itself is secret (an RSA prime): its set-up then
  // avoids the long division whose time follows it.
  enum class Modulus { kPublic, kSecret };

  // For an odd m >= 3 of at most kExpMaxWords words; ok() is false for any
  // other (and nothing else may be called then).
  explicit OddModulus(const MP_INT* m, Modulus kind = Modulus::kPublic);
  OddModulus(const OddModulus&) = delete;
  OddModulus& operator=(const OddModulus&) = delete;
  ~OddModulus();

  bool ok() const { return ok_; }
  // m's word count: the width of every value's words.
  int32_t words() const { return words_; }

  // r = a mod m for a non-negative a read as `width` words (its own words,
  // zeros above). False when a has a nonzero word beyond the width or is
  // negative. The time follows width and m, not a.
  bool load(Value& r, const MP_INT* a, int32_t width);
  // The same from `width` little-endian words.
  void load_words(Value& r, const uint32_t* w, int32_t width);
  // a's value as words() words, high zero words kept.
  void store_words(uint32_t* out, const Value& a);
  // a's value into r (sign 0), trimmed by masks.
  bool store(MP_INT* r, const Value& a);

  void add(Value& r, const Value& a, const Value& b);
  void sub(Value& r, const Value& a, const Value& b);
  void mul(Value& r, const Value& a, const Value& b);
  // r = a^-1; all ones when a is invertible (a prime to m), else zero with
  // r zero.
  Limb invert(Value& r, const Value& a);
  // r = a^e (r may be a), e read as `bits` bits of its `words` words: a
  // secret e at a public width, or a public e (Exponent::kPublic, whose
  // time follows e).
  void power(Value& r, const Value& a, const uint32_t* e, int32_t words, int32_t bits,
             Exponent kind);
  // r = a where the mask is all ones, else r unchanged.
  void copy_if(Limb mask, Value& r, const Value& a) const;
  // All ones when a = b; when a = 0.
  Limb equal(const Value& a, const Value& b) const;
  Limb is_zero(const Value& a) const;

 private:
  std::size_t limbs() const { return ar_.limbs(); }

  Montgomery<Limb> ar_;
  std::array<uint32_t, kExpMaxWords> m_{};
  int32_t words_;
  int32_t bits_;  // the inversion's bound: m's bit length, or its width for a secret m
  bool ok_;
};

// r[0..mn-1] = a mod m for a secret a of `an` words and an m of `mn` words
// (top word nonzero) of either parity, with one masked subtraction of m 2^j
// for every j from 32 an - (m's bit length) down to 0: the time follows the
// widths and m's length alone. an, mn <= MP_MAX_WORK_WORDS.
void reduce_secret(uint32_t* r, const uint32_t* a, int32_t an, const uint32_t* m, int32_t mn);

// The arithmetic of RSA key generation on the secret p - 1 and q - 1, at a
// public width of `words` words (at most kInverseMaxWords; results as
// stated), with masks throughout.
//
// r[0..2 words-1] = lcm(a, b) for nonzero a and b.
void lcm_secret(uint32_t* r, const uint32_t* a, const uint32_t* b, int32_t words);
// r = e^-1 mod m for a nonzero m and a public odd e >= 3: all ones when
// gcd(e, m) = 1, else zero (r then meaningless). With u = m^-1 mod e,
// r = (1 + m (e - u)) / e, an exact division by e.
uint32_t invert_public_word(uint32_t* r, uint32_t e, const uint32_t* m, int32_t words);

}  // namespace mp::detail
