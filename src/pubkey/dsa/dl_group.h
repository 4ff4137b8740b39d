// What DSA and KCDSA share: domain-parameter generation, the range checks
// that keys pass before they sign or verify, and a reader of the INTEGERs
// of their DER forms.
#pragma once

#include <cstdint>

#include "pubkey/der/der.h"
#include "pubkey/mp/mp_int.h"

namespace dsa::detail {

// Draws of k before a signer gives up. A good key draws again with
// probability about 2^-N (s or r zero), or about 1/2 where the signer also
// wants s prime to p - 1; only a broken key (a composite q, say) runs out.
inline constexpr int kMaxSigningDraws = 256;

// Runs draw() until accepted() holds, at most kMaxSigningDraws times; a
// draw that returns false (an operation refused) ends it at once. True
// once accepted.
template <class Draw, class Accept>
bool draw_until(Draw draw, Accept accepted) {
  for (int i = 0; i < kMaxSigningDraws; ++i) {
    if (!draw()) return false;
    if (accepted()) return true;
  }
  return false;
}

// p of L bits, q of N bits, q | p - 1, g of order q. False (nothing
// written) for sizes outside 64 <= N <= DSA_MAX_ORDER_BITS and
// 2N + 2 <= L <= 32 x DSA_MEMBER_WORDS.
bool generate_domain(MP_INT* p, MP_INT* q, MP_INT* g, int32_t L, int32_t N);

// p and g present, 2 <= q of at most DSA_MAX_ORDER_BITS bits.
bool usable_domain(const MP_INT* p, const MP_INT* q, const MP_INT* g);
// 1 <= v <= q - 1 (a negative v is outside): private values, nonces and
// the scalars of a signature.
bool in_scalar_range(const MP_INT* v, const MP_INT* q);
// 1 < v < p: what a public value or a generator must be before it is
// raised to a power, so that 0, 1 and values beyond p never stand in for
// a real key.
bool element_in_range(const MP_INT* v, const MP_INT* p);
// The checks of a signing key and of a verifying key (the generator in
// (1, p) for both).
bool can_sign(const MP_INT* x, const MP_INT* p, const MP_INT* q, const MP_INT* g);
bool can_verify(const MP_INT* y, const MP_INT* p, const MP_INT* q, const MP_INT* g);

// Octets of a's magnitude.
int32_t octets_of(const MP_INT* a);

// Reads the INTEGERs of one SEQUENCE in order. Every read is bounded by
// the SEQUENCE's content and by the input.
class IntegerSequence {
 public:
  // Enters the SEQUENCE at der[0..length-1]; ok() tells whether it could.
  IntegerSequence(const uint8_t* der, int32_t length);
  IntegerSequence(const IntegerSequence&) = delete;
  IntegerSequence& operator=(const IntegerSequence&) = delete;
  ~IntegerSequence();

  bool ok() const { return ok_; }
  // Reads the next INTEGER into `into` (skipped when null): its magnitude,
  // and with keepSign its sign too. False at the end, at an element that
  // is not an INTEGER, or at a value beyond into's capacity; ok() is then
  // false too.
  bool next(MP_INT* into, bool keepSign = false);
  // Reads `count` INTEGERs into the members (null members skipped).
  bool next(MP_INT* const* members, int32_t count);
  // True when the SEQUENCE was read to its end and ends the input.
  bool finish();

 private:
  DER_CTX ctx_{};
  const uint8_t* start_;
  const uint8_t* end_;
  DER_STRING* value_ = nullptr;
  bool ok_;
};

// SEQUENCE {INTEGER r, INTEGER s}: written at out (when not null), its
// length returned; read back with the signs kept, the SEQUENCE filling the
// whole input.
int32_t encode_pair(const MP_INT* r, const MP_INT* s, uint8_t* out);
bool decode_pair(const uint8_t* der, int32_t length, MP_INT* r, MP_INT* s);

// A key form whose first octet (the constructed bit ignored) is 02.
bool is_bare_integer(const uint8_t* der, int32_t length);
// Reads a bare INTEGER into `into` (its magnitude); octets after it are
// not examined.
bool read_bare_integer(MP_INT* into, const uint8_t* der, int32_t length);

}  // namespace dsa::detail
