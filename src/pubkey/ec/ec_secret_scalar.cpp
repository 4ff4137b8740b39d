// Reduction and signed fixed-window recoding of secret scalars, with masks
// in place of every choice that depends on the scalar.
#include "pubkey/ec/ec_secret_scalar_internal.h"

#include <algorithm>
#include <bit>

#include "plat/secure.h"

namespace ec::detail {

namespace {

namespace ct = pk::ct;

constexpr int kWords = 6;
using Wide = std::array<uint32_t, kWords>;

// m << s for a shift that keeps m within six words.
Wide shifted(const Wide& m, int s) {
  Wide r{};
  const int words = s / 32;
  const int bits = s % 32;
  for (int i = kWords - 1; i >= words; --i) {
    uint32_t v = m[static_cast<std::size_t>(i - words)] << bits;
    if (bits != 0 && i - words > 0) v |= m[static_cast<std::size_t>(i - words - 1)] >> (32 - bits);
    r[static_cast<std::size_t>(i)] = v;
  }
  return r;
}

// v = v - m when that does not go below zero, by a mask.
void subtract_if_not_below(Wide& v, const Wide& m) {
  Wide t;
  uint32_t borrow = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const uint64_t d = uint64_t{v[i]} - m[i] - borrow;
    t[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 32) & 1;
  }
  ct::copy_if(ct::mask_of_bit<uint32_t>(borrow ^ 1), v.data(), t.data(), v.size());
  plat::secure_wipe(t.data(), sizeof(t));
}

// v mod m for v < 2^192: m shifted up as far as it goes, then down one
// place at a time, subtracted wherever it fits. The shifts follow the
// public m; every step runs for every v.
void reduce(Wide& v, const GroupOrder& m) {
  for (int s = 32 * kWords - m.bits; s >= 0; --s) subtract_if_not_below(v, shifted(m.words, s));
}

}  // namespace

GroupOrder group_order(const CurveSpec& curve) {
  GroupOrder g;
  be_to_words(curve.order, g.words);
  if (curve.cofactor == 2) g.words = shifted(g.words, 1);
  for (int i = kWords - 1; i >= 0; --i) {
    const uint32_t w = g.words[static_cast<std::size_t>(i)];
    if (w == 0) continue;
    g.bits = 32 * i + 32 - std::countl_zero(w);
    break;
  }
  return g;
}

SecretDigits::SecretDigits(const uint32_t* k, const GroupOrder& order)
    : count_((order.bits + kSecretWindow - 1) / kSecretWindow) {
  Wide v;
  std::copy(k, k + kWords, v.begin());
  reduce(v, order);
  // k' = k | 1 is k, or k + 1 for an even k; below 2^bits either way
  // (h n is even, or odd with k + 1 at most n).
  was_even_ = ct::mask_of_bit<uint32_t>(~v[0]);
  v[0] |= 1;
  // d = (the low w + 1 bits) - 2^w is odd, and k' - d = (k' >> w | 1) 2^w:
  // the rest stays odd and loses w bits a digit.
  constexpr uint32_t kLow = (uint32_t{1} << (kSecretWindow + 1)) - 1;
  for (int i = 0; i + 1 < count_; ++i) {
    digits_[static_cast<std::size_t>(i)] =
        static_cast<int8_t>(static_cast<int32_t>(v[0] & kLow) - (1 << kSecretWindow));
    for (int j = 0; j + 1 < kWords; ++j) {
      const auto at = static_cast<std::size_t>(j);
      v[at] = (v[at] >> kSecretWindow) | (v[at + 1] << (32 - kSecretWindow));
    }
    v[kWords - 1] >>= kSecretWindow;
    v[0] |= 1;
  }
  digits_[static_cast<std::size_t>(count_ - 1)] = static_cast<int8_t>(v[0]);
  plat::secure_wipe(v.data(), sizeof(v));
}

SecretDigits::~SecretDigits() {
  plat::secure_wipe(digits_.data(), sizeof(digits_));
  plat::secure_wipe(&was_even_, sizeof(was_even_));
}

uint32_t SecretDigits::negative(int i) const {
  const auto d = static_cast<int32_t>(digits_[static_cast<std::size_t>(i)]);
  return static_cast<uint32_t>(d >> 31);
}

uint32_t SecretDigits::slot(int i) const {
  const auto d = static_cast<int32_t>(digits_[static_cast<std::size_t>(i)]);
  const int32_t sign = d >> 31;
  return static_cast<uint32_t>(((d ^ sign) - sign) >> 1);
}

}  // namespace ec::detail
