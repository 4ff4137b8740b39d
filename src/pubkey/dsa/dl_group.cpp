// Domain parameters, key checks and the INTEGER reader shared by DSA and
// KCDSA.
#include "pubkey/dsa/dl_group.h"

#include "pubkey/dsa/dsa.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"

namespace dsa::detail {

using mp::detail::WorkInt;

bool generate_domain(MP_INT* p, MP_INT* q, MP_INT* g, int32_t L, int32_t N) {
  if (N < MP_PRIME_MIN_BITS || N > DSA_MAX_ORDER_BITS || L < 2 * N + 2 || L > 32 * DSA_MEMBER_WORDS)
    return false;
  WorkInt order, modulus, twoQ, one, cofactor, h, generator;
  MP_SetWord(one, 1);
  // p runs through 1 mod 2q under the small-prime sieve, which also keeps
  // small factors out of (p - 1) / 2q.
  if (MP_GeneratePrime(order, N) == 0 || MP_ShiftLeft1(twoQ, order) == 0 ||
      MP_GeneratePrimeCongruent(modulus, L, twoQ, one) == 0) {
    return false;
  }
  if (MP_SubWord(cofactor, modulus, 1) == 0 || MP_DivMod(cofactor, nullptr, cofactor, order) == 0)
    return false;
  do {
    if (MP_RandomBits(h, L, 1, 1) == 0 || MP_Mod(h, h, modulus) == 0 ||
        MP_ModExp(generator, h, cofactor, modulus) == 0) {
      return false;
    }
  } while (MP_BitLength(generator) <= 1);
  return MP_Copy(p, modulus) != 0 && MP_Copy(q, order) != 0 && MP_Copy(g, generator) != 0;
}

bool usable_domain(const MP_INT* p, const MP_INT* q, const MP_INT* g) {
  const int32_t qBits = MP_BitLength(q);
  return MP_BitLength(p) != 0 && MP_BitLength(g) != 0 && qBits >= 2 && qBits <= DSA_MAX_ORDER_BITS;
}

bool in_scalar_range(const MP_INT* v, const MP_INT* q) {
  return MP_BitLength(v) != 0 && v->sign == 0 && MP_CompareMagnitude(v, q) < 0;
}

bool element_in_range(const MP_INT* v, const MP_INT* p) {
  return MP_BitLength(v) > 1 && v->sign == 0 && MP_CompareMagnitude(v, p) < 0;
}

bool can_sign(const MP_INT* x, const MP_INT* p, const MP_INT* q, const MP_INT* g) {
  return usable_domain(p, q, g) && in_scalar_range(x, q) && element_in_range(g, p);
}

bool can_verify(const MP_INT* y, const MP_INT* p, const MP_INT* q, const MP_INT* g) {
  return usable_domain(p, q, g) && element_in_range(y, p) && element_in_range(g, p);
}

int32_t octets_of(const MP_INT* a) { return (MP_BitLength(a) + 7) / 8; }

IntegerSequence::IntegerSequence(const uint8_t* der, int32_t length)
    : start_(der), end_(der != nullptr && length > 0 ? der + length : der) {
  ctx_.p = der;
  ctx_.max = length > 0 ? der + length : nullptr;
  ctx_.pp = &start_;
  int32_t remaining = length;
  ok_ = der != nullptr && length > 0 && DER_GetSequence(&ctx_, &remaining) != 0;
}

IntegerSequence::~IntegerSequence() { DER_StringFree(value_); }

bool IntegerSequence::next(MP_INT* into, bool keepSign) {
  if (!ok_) return false;
  ctx_.q = ctx_.p;
  ok_ = DER_DecodeInteger(&value_, &ctx_.p, ctx_.slen) == 1;
  if (!ok_) return false;
  ctx_.slen -= static_cast<int32_t>(ctx_.p - ctx_.q);
  if (into == nullptr) return true;
  ok_ = MP_FromOctets(into, value_->data, value_->length) != 0;
  if (ok_ && keepSign && value_->type == DER_TYPE_NEG_INTEGER && MP_BitLength(into) != 0)
    into->sign = 1;
  return ok_;
}

bool IntegerSequence::next(MP_INT* const* members, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!next(members[i])) return false;
  }
  return true;
}

bool IntegerSequence::finish() { return ok_ && DER_FinishSequence(&ctx_) != 0 && ctx_.p == end_; }

int32_t encode_pair(const MP_INT* r, const MP_INT* s, uint8_t* out) {
  const MP_INT* const values[] = {r, s};
  return DER_EncodeIntegers(values, 2, out);
}

bool decode_pair(const uint8_t* der, int32_t length, MP_INT* r, MP_INT* s) {
  IntegerSequence sequence(der, length);
  return sequence.next(r, true) && sequence.next(s, true) && sequence.finish();
}

bool is_bare_integer(const uint8_t* der, int32_t length) {
  return der != nullptr && length > 0 && (der[0] & ~DER_CONSTRUCTED) == DER_TAG_INTEGER;
}

bool read_bare_integer(MP_INT* into, const uint8_t* der, int32_t length) {
  DER_STRING* value = nullptr;
  const uint8_t* p = der;
  const bool ok = DER_DecodeInteger(&value, &p, length) == 1 &&
                  MP_FromOctets(into, value->data, value->length) != 0;
  DER_StringFree(value);
  return ok;
}

}  // namespace dsa::detail
