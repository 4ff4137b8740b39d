// Residues of secret values modulo an odd modulus, at its full width.
#include "pubkey/mp/mp_secret_internal.h"

#include <algorithm>
#include <bit>

#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/safegcd_internal.h"

namespace mp::detail {

namespace {

using Limb = OddModulus::Limb;

// The modulus as the constructor takes it: its words, or 3 (a stand-in the
// Montgomery context can be built on) when it is not an odd m >= 3 within
// the engine's size.
struct Checked {
  // Borrowed, not owned: m's words or kStandIn, whose static storage outlives the call that
  // returns its address.
  const uint32_t* w;
  int32_t n;
  bool ok;
};

constexpr uint32_t kStandIn = 3;

Checked checked(const MP_INT* m) {
  const View v = view(m);
  // The test for v.n > 0 comes first because a zero has no low word to read for the parity test.
  const bool ok = v.n > 0 && v.n <= kExpMaxWords && v.sign == 0 && (v.w[0] & 1u) != 0 &&
                  !(v.n == 1 && v.w[0] == 1);
  return ok ? Checked{v.w, v.n, true} : Checked{&kStandIn, 1, false};
}

Montgomery<Limb> context(const Checked& m, OddModulus::Modulus kind) {
  // A refused modulus takes the plain set-up even when it was named secret, since the 3 in its
  // place is a public constant.
  if (kind == OddModulus::Modulus::kSecret && m.ok)
    return Montgomery<Limb>(m.w, m.n, Montgomery<Limb>::SecretModulus{});
  return Montgomery<Limb>(m.w, m.n);
}

}  // namespace

// The Montgomery context has to be built whatever m is, so a refused m still yields a complete
// object over 3, and ok_ is what tells the caller.
OddModulus::OddModulus(const MP_INT* m, Modulus kind)
    : ar_(context(checked(m), kind)), words_(checked(m).n), bits_(0), ok_(checked(m).ok) {
  const Checked c = checked(m);
  std::copy(c.w, c.w + c.n, m_.begin());
  // The bit bound fixes how many divsteps an inversion runs. A secret m of 1000 bits in 32 words
  // is therefore given 1024, so that the count does not show its real length.
  bits_ = kind == Modulus::kSecret ? 32 * words_ : MP_BitLength(m);
}

OddModulus::~OddModulus() { plat::secure_wipe(m_.data(), sizeof(m_)); }

bool OddModulus::load(Value& r, const MP_INT* a, int32_t width) {
  constexpr int32_t kMaxWidth = MP_MAX_WORK_WORDS;
  if (width < 1 || width > kMaxWidth) return false;
  std::array<uint32_t, kMaxWidth> w;
  plat::WipeOnExit wipe(w.data(), sizeof(w));
  if (!read_secret(w.data(), width, a)) return false;
  // A zero that carries a sign is still accepted. The words are joined before the one test, so the
  // branch tells no more than whether a negative input is zero.
  if (a->sign != 0) {
    uint32_t any = 0;
    for (int32_t i = 0; i < width; ++i) any |= w[static_cast<std::size_t>(i)];
    if (any != 0) return false;
  }
  load_words(r, w.data(), width);
  return true;
}

// Horner's rule over chunks of R: with the value so far v in form (v R),
// v R + c in form is (v R) R + c R, both from the product with R^2.
void OddModulus::load_words(Value& r, const uint32_t* w, int32_t width) {
  const std::size_t n = limbs();
  // The number of 32-bit words in one R: 16 limbs of 64 bits make a chunk of 32. A width of 70
  // then gives 3 chunks, the top one holding the last 6 words; a width of 0 still runs once and
  // loads zero.
  const auto chunk = static_cast<int32_t>(n * sizeof(Limb) / 4);
  const int32_t chunks = std::max<int32_t>(1, (width + chunk - 1) / chunk);
  Value c, t;
  for (int32_t j = chunks - 1; j >= 0; --j) {
    const int32_t from = j * chunk;
    ar_.to_limbs(c.data(), w + from, std::max<int32_t>(0, std::min(chunk, width - from)));
    // The chunk may be larger than m, but it is below R, which is enough for the product with R^2
    // mod m to come out reduced.
    ar_.to_form(t.data(), c.data());
    if (j == chunks - 1) {
      std::copy(t.data(), t.data() + n, r.data());
    } else {
      ar_.to_form(r.data(), r.data());
      add(r, r, t);
    }
  }
}

void OddModulus::store_words(uint32_t* out, const Value& a) {
  Value plain;
  ar_.from_form(plain.data(), a.data());
  ar_.from_limbs(out, words_, plain.data());
}

bool OddModulus::store(MP_INT* r, const Value& a) {
  std::array<uint32_t, kExpMaxWords> w;
  plat::WipeOnExit wipe(w.data(), sizeof(w));
  store_words(w.data(), a);
  return store_secret(r, w.data(), words_) != 0;
}

void OddModulus::add(Value& r, const Value& a, const Value& b) {
  const std::size_t n = limbs();
  Value sum, less;
  // With a and b below m the sum is below 2m, so one subtraction is enough. For m = 7, 5 + 6 = 11
  // becomes 4, while 2 + 3 = 5 borrows and is kept. When the sum carries out of the top limb, the
  // subtraction borrows too and the two cancel, so the difference is right.
  const Limb carry = add_n(sum.data(), a.data(), b.data(), n);
  const Limb borrow = sub_n(less.data(), sum.data(), ar_.modulus(), n);
  // The sum stays when it is below m: no carry out, and m did not fit.
  const Limb keep = pk::ct::mask_of_bit<Limb>(borrow & ~carry);
  std::copy(less.data(), less.data() + n, r.data());
  pk::ct::copy_if(keep, r.data(), sum.data(), n);
}

void OddModulus::sub(Value& r, const Value& a, const Value& b) {
  const std::size_t n = limbs();
  Value difference, corrected;
  // When a < b the difference wraps round, and adding m wraps it back: 2 - 5 modulo 7 is -3 + 7 =
  // 4. The addition is done in both cases and the mask picks the result, so the borrow does not
  // show in the time.
  const Limb borrow = sub_n(difference.data(), a.data(), b.data(), n);
  add_n(corrected.data(), difference.data(), ar_.modulus(), n);
  std::copy(difference.data(), difference.data() + n, r.data());
  pk::ct::copy_if(pk::ct::mask_of_bit<Limb>(borrow), r.data(), corrected.data(), n);
}

void OddModulus::mul(Value& r, const Value& a, const Value& b) {
  ar_.mul(r.data(), a.data(), b.data());
}

Limb OddModulus::invert(Value& r, const Value& a) {
  std::array<uint32_t, kExpMaxWords> plain, inverse;
  plat::WipeOnExit wipe_plain(plain.data(), sizeof(plain));
  plat::WipeOnExit wipe_inverse(inverse.data(), sizeof(inverse));
  // The divsteps work on plain residues. Inverting a R directly would give a^-1 R^-1, so the value
  // leaves the form first and load_words puts the inverse back into it.
  store_words(plain.data(), a);
  const uint32_t found = invert_odd(inverse.data(), plain.data(), m_.data(), words_, bits_);
  load_words(r, inverse.data(), words_);
  // The 32-bit mask is widened through its low bit, as a Limb may have 64 bits.
  return pk::ct::mask_of_bit<Limb>(found);
}

void OddModulus::power(Value& r, const Value& a, const uint32_t* e, int32_t words, int32_t bits,
                       Exponent kind) {
  window_power_in_form(ar_, r.data(), a.data(), e, words, std::max<int32_t>(bits, 1), kind);
}

void OddModulus::copy_if(Limb mask, Value& r, const Value& a) const {
  pk::ct::copy_if(mask, r.data(), a.data(), limbs());
}

Limb OddModulus::equal(const Value& a, const Value& b) const {
  Limb diff = 0;
  // Residues are held fully reduced, so equal values have equal limbs; the differences are
  // gathered over the full length with no early exit.
  for (std::size_t i = 0; i < limbs(); ++i) diff |= a.data()[i] ^ b.data()[i];
  return pk::ct::is_zero(diff);
}

Limb OddModulus::is_zero(const Value& a) const { return pk::ct::is_zero_n(a.data(), limbs()); }

void reduce_secret(uint32_t* r, const uint32_t* a, int32_t an, const uint32_t* m, int32_t mn) {
  const int32_t width = std::max(an, mn) + 1;
  const auto w = static_cast<std::size_t>(width);
  Scratch xs, ts, ds;
  uint32_t* x = xs.take(width);
  uint32_t* t = ts.take(width);
  uint32_t* d = ds.take(width);
  std::fill(x, x + width, 0u);
  std::copy(a, a + an, x);
  // The shift that brings m's top bit to the top of a's words: an = 2 and m = 5 (3 bits) give 64 -
  // 3 = 61, that is one whole word and 29 bits. A negative top means that a has fewer bits than m,
  // so it is already reduced.
  const int32_t top = 32 * an - (32 * (mn - 1) + std::bit_width(m[mn - 1]));
  if (top >= 0) {
    // t = m 2^top, then halved after each step.
    std::fill(t, t + width, 0u);
    const int32_t skip = top / 32;
    const int32_t bits = top % 32;
    std::copy(m, m + mn, t + skip);
    shift_left(t + skip, t + skip, static_cast<std::size_t>(width - skip), bits);
    // x < 2t holds at the start of each step: t begins with its top bit at bit 32 an - 1, and a
    // step leaves x < t before t is halved. One masked subtraction per step is therefore enough,
    // and the last one, with t = m, leaves x < m.
    for (int32_t j = top; j >= 0; --j) {
      const uint32_t borrow = sub_n(d, x, t, w);
      pk::ct::copy_if(pk::ct::mask_of_bit<uint32_t>(borrow ^ 1), x, d, w);
      shift_right(t, t, w, 1);
    }
  }
  std::copy(x, x + mn, r);
}

}  // namespace mp::detail
