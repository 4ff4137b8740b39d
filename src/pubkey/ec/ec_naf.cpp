// Word utilities and the non-adjacent form.
#include "pubkey/ec/ec_naf.h"

#include <algorithm>
#include <iterator>

#include "plat/secure.h"
#include "pubkey/ec/ec_naf_internal.h"

namespace {

constexpr int kWords = 6;

}  // namespace

void EC_WordsIncrement(uint32_t* k) {
  for (int i = 0; i < kWords && ++k[i] == 0; ++i) {}
}

void EC_WordsDecrement(uint32_t* k) {
  for (int i = 0; i < kWords && k[i]-- == 0; ++i) {}
}

void EC_WordsShiftRight(uint32_t* k) {
  for (int i = 0; i < kWords - 1; ++i) k[i] = (k[i] >> 1) | (k[i + 1] << 31);
  k[kWords - 1] >>= 1;
}

int EC_WordsLength(const uint32_t* k) {
  int n = kWords;
  while (n > 0 && k[n - 1] == 0) --n;
  return n;
}

void EC_ComputeNAF(const uint32_t* k, EC_NAF* out) {
  *out = {};
  // A seventh word takes the carry that a scalar near 2^192 produces when
  // a digit -1 rounds it up.
  uint32_t v[kWords + 1] = {};
  plat::WipeOnExit wipe(v, sizeof(v));
  std::copy(k, k + kWords, v);
  const auto nonzero = [&v] {
    return std::any_of(std::begin(v), std::end(v), [](uint32_t w) { return w != 0; });
  };
  while (nonzero()) {
    int digit = 0;
    if ((v[0] & 1) != 0) {
      digit = (v[0] & 3) == 1 ? 1 : -1;
      // v - digit: clears the low bit; for -1 the carry runs upward.
      if (digit == 1) {
        v[0] -= 1;
      } else {
        for (int i = 0; i <= kWords && ++v[i] == 0; ++i) {}
      }
    }
    ec::detail::naf_append(*out, digit);
    for (int i = 0; i < kWords; ++i) v[i] = (v[i] >> 1) | (v[i + 1] << 31);
    v[kWords] >>= 1;
  }
}

namespace ec::detail {

bool naf_append(EC_NAF& naf, int digit) {
  if (naf.count >= 16 * std::size(naf.words)) return false;
  const uint32_t code = digit > 0 ? 1u : digit < 0 ? 2u : 0u;
  naf.words[naf.count / 16] |= code << (2 * (naf.count % 16));
  ++naf.count;
  return true;
}

}  // namespace ec::detail
