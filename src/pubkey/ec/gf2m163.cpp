// The six-word interface of GF(2^163) over the three-word arithmetic.
#include "pubkey/ec/gf2m163.h"

#include <algorithm>

#include "pubkey/ec/gf2m163_core_internal.h"

using ec::detail::Fe;

// Squaring, multiplying and inverting load their six-word operands as reduced three-word values,
// compute in the field type that with_field picks for the selector, and store the result back.
// Adding, copying and comparing stay on the raw words and never reduce.
void GF2M_Add(const GF2M_ELEMENT* a, const GF2M_ELEMENT* b, GF2M_ELEMENT* out) {
  for (int i = 0; i < 6; ++i) out->w[i] = a->w[i] ^ b->w[i];
}

void GF2M_Square(GF2M_POLY_ID poly, const GF2M_ELEMENT* a, GF2M_ELEMENT* out) {
  ec::detail::with_field(poly, [&](auto f) {
    using F = decltype(f);
    F::to_words(out->w, F::sqr(F::from_words(a->w)));
  });
}

void GF2M_Multiply(GF2M_POLY_ID poly, const GF2M_ELEMENT* a, const GF2M_ELEMENT* b,
                   GF2M_ELEMENT* out) {
  ec::detail::with_field(poly, [&](auto f) {
    using F = decltype(f);
    F::to_words(out->w, F::mul(F::from_words(a->w), F::from_words(b->w)));
  });
}

int GF2M_Inverse(GF2M_POLY_ID poly, const GF2M_ELEMENT* a, GF2M_ELEMENT* out) {
  int result = 0;
  ec::detail::with_field(poly, [&](auto f) {
    using F = decltype(f);
    const Fe x = F::from_words(a->w);
    // Tested after from_words has reduced the input, so six words holding the reduction polynomial
    // itself count as zero too.
    if (ec::detail::is_zero(x)) return;
    F::to_words(out->w, F::inv(x));
    result = 1;
  });
  return result;
}

void GF2M_SetZero(GF2M_ELEMENT* a) { std::fill(std::begin(a->w), std::end(a->w), 0u); }

void GF2M_Copy(const GF2M_ELEMENT* source, GF2M_ELEMENT* destination) { *destination = *source; }

// Compares representations, not residues: an unreduced element is unequal to its own reduced form.
int GF2M_Equal(const GF2M_ELEMENT* a, const GF2M_ELEMENT* b) {
  return std::equal(std::begin(a->w), std::end(a->w), std::begin(b->w)) ? 1 : 0;
}

int GF2M_IsZero(const GF2M_ELEMENT* a) {
  return std::all_of(std::begin(a->w), std::end(a->w), [](uint32_t x) { return x == 0; }) ? 1 : 0;
}
