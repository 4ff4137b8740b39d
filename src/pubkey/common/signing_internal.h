// What every signature scheme of the library shares: the loop that draws
// per-signature nonces until a signature comes out, the range of private
// values, nonces and signature scalars, and the SEQUENCE {INTEGER r,
// INTEGER s} form of a signature with the reader of such INTEGER lists.
#pragma once

#include <cstdint>

#include "pubkey/der/der.h"
#include "pubkey/mp/mp_int.h"

namespace pk::detail {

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

// 1 <= v <= q - 1 (a negative v is outside): private values, nonces and
// the scalars of a signature.
bool in_scalar_range(const MP_INT* v, const MP_INT* q);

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
// length returned. Read back as DER only, as peers that verify signatures
// read it: the identifier octets 30 and 02 exactly, lengths in their
// shortest definite form, INTEGER contents without a superfluous leading
// 00, neither value negative, and nothing after the SEQUENCE.
int32_t encode_pair(const MP_INT* r, const MP_INT* s, uint8_t* out);
bool decode_pair(const uint8_t* der, int32_t length, MP_INT* r, MP_INT* s);

}  // namespace pk::detail
