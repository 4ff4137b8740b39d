// Scalar ranges and the INTEGER lists of signatures and keys.
#include "pubkey/common/signing_internal.h"

namespace pk::detail {

bool in_scalar_range(const MP_INT* v, const MP_INT* q) {
  return MP_BitLength(v) != 0 && v->sign == 0 && MP_CompareMagnitude(v, q) < 0;
}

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

}  // namespace pk::detail
