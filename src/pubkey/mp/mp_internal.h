// Shared machinery of the MP_INT operations: normalised read-only views of
// operands, wiped work areas, and the one place that writes a result into
// a destination record (trim, capacity check, sign of zero).
#pragma once

#include <array>
#include <cstdint>

#include "plat/secure.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_int.h"

namespace mp::detail {

// Words of a work area: room for the largest value plus the two extra words
// that normalising a dividend takes.
inline constexpr int32_t kScratchWords = MP_MAX_WORK_WORDS + 2;

// An operand as the arithmetic reads it: high zero words dropped, and the
// sign of zero taken as 0.
struct View {
  const uint32_t* w;
  int32_t n;
  uint32_t sign;
};

inline int32_t trimmed(const uint32_t* w, int32_t n) {
  while (n > 0 && w[n - 1] == 0) --n;
  return n;
}

inline View view(const MP_INT* a) {
  const int32_t n = a->used > 0 ? trimmed(a->words, a->used) : 0;
  return {a->words, n, n == 0 ? 0u : (a->sign & 1u)};
}

// Order of the magnitudes: 1, 0 or -1.
inline int compare_magnitudes(const View& x, const View& y) {
  if (x.n != y.n) return x.n < y.n ? -1 : 1;
  return compare_n(x.w, y.w, static_cast<std::size_t>(x.n));
}

// Writes the n words at w (trimmed here; w may lie inside r's storage) into
// r with the given sign. 0, with r unchanged, when they do not fit.
int store(MP_INT* r, const uint32_t* w, int32_t n, uint32_t sign);
// r = zero.
int store_zero(MP_INT* r);

// Secret values at a public width. A secret's word count and top words
// tell its length, which a nonce must not show (a few leaked top bits of
// many nonces give the key away), so secrets are read and written at a
// width fixed by public sizes, with masks where the value's own length
// would decide.
//
// out[0..width-1] = |a| (sign ignored), reading only a's used words and
// touching every word of out the same way whatever a's length. False when
// a has a nonzero word at or beyond `width` (that check follows a's length).
bool read_secret(uint32_t* out, int32_t width, const MP_INT* a);
// r = the n words at w (sign 0), trimmed by masks rather than by a scan that
// stops at the top nonzero word. 0 when n exceeds r's capacity.
int store_secret(MP_INT* r, const uint32_t* w, int32_t n);

// A work area on the stack, wiped when it goes: values that pass through
// the arithmetic may be key material.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    plat::secure_wipe(w_.data(), static_cast<std::size_t>(touched_) * sizeof(uint32_t));
  }

  // The first n words, to be written by the caller (n <= kScratchWords).
  uint32_t* take(int32_t n) {
    if (n > touched_) touched_ = n;
    return w_.data();
  }

 private:
  std::array<uint32_t, kScratchWords> w_;
  int32_t touched_ = 0;
};

// An MP_INT whose storage is a whole work area.
class WorkInt {
 public:
  WorkInt() { MP_Init(&v_, scratch_.take(kScratchWords), kScratchWords); }
  MP_INT* get() { return &v_; }
  operator MP_INT*() { return &v_; }

 private:
  Scratch scratch_;
  MP_INT v_;
};

// Knuth's long division of a[0..an-1] by d[0..dn-1] (d[dn-1] != 0,
// an >= dn, an + 1 <= kScratchWords): q[0..an-dn] and r[0..dn-1] receive
// the quotient and remainder. q and r may be null; neither may overlap a
// or d.
void divmod_words(uint32_t* q, uint32_t* r, const uint32_t* a, int32_t an, const uint32_t* d,
                  int32_t dn);

}  // namespace mp::detail
