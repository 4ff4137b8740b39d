// Scalar ranges and the INTEGER lists of signatures and keys.
#include "pubkey/common/signing_internal.h"

#include <array>

#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_internal.h"

namespace pk::detail {

bool in_scalar_range(const MP_INT* v, const MP_INT* q) {
  // v may be a private value: held against q at q's width by masks.
  const mp::detail::View qv = mp::detail::view(q);
  std::array<uint32_t, MP_MAX_WORK_WORDS> x{}, difference{};
  plat::WipeOnExit wipe_x(x.data(), sizeof(x));
  plat::WipeOnExit wipe_difference(difference.data(), sizeof(difference));
  if (qv.n == 0 || qv.n > MP_MAX_WORK_WORDS || !mp::detail::read_secret(x.data(), qv.n, v))
    return false;
  const auto n = static_cast<std::size_t>(qv.n);
  const uint32_t below = mp::detail::sub_n(difference.data(), x.data(), qv.w, n);
  const uint32_t inside = pk::ct::mask_of_bit(below) & ~pk::ct::is_zero_n(x.data(), n);
  return pk::ct::value_barrier(inside) != 0 && (v->sign == 0 || v->used == 0);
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

namespace {

constexpr uint8_t kSequenceTag = 0x30;
constexpr uint8_t kIntegerTag = 0x02;

// A bounded cursor over DER octets: each read advances only on success.
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;

  int32_t left() const { return static_cast<int32_t>(end - p); }

  // The definite length in its shortest form: one octet below 0x80, else
  // 0x81 or 0x82 and octets without a leading zero that a shorter form
  // could not hold. It must fit in what is left.
  bool length(int32_t& out) {
    if (left() < 1) return false;
    const uint8_t first = p[0];
    if (first < 0x80) {
      if (first > left() - 1) return false;
      out = first;
      p += 1;
      return true;
    }
    const int32_t count = first & 0x7F;
    if (count < 1 || count > 2 || left() < 1 + count || p[1] == 0) return false;
    int32_t value = 0;
    for (int32_t i = 1; i <= count; ++i) value = (value << 8) | p[i];
    if (value < 0x80 || value > left() - 1 - count) return false;
    out = value;
    p += 1 + count;
    return true;
  }

  // The header of an element with exactly this identifier octet.
  bool header(uint8_t tag, int32_t& contentLength) {
    if (left() < 1 || p[0] != tag) return false;
    Cursor rest{p + 1, end};
    if (!rest.length(contentLength)) return false;
    p = rest.p;
    return true;
  }

  // A non-negative INTEGER in its shortest content: no 00 before an octet
  // below 0x80.
  bool non_negative_integer(MP_INT* into) {
    Cursor c = *this;
    int32_t n = 0;
    if (!c.header(kIntegerTag, n) || n < 1) return false;
    const uint8_t* content = c.p;
    if ((content[0] & 0x80) != 0 || (n > 1 && content[0] == 0 && content[1] < 0x80)) return false;
    if (MP_FromOctets(into, content, n) == 0) return false;
    p = content + n;
    return true;
  }
};

}  // namespace

bool decode_pair(const uint8_t* der, int32_t length, MP_INT* r, MP_INT* s) {
  if (der == nullptr || length < 2) return false;
  Cursor whole{der, der + length};
  int32_t n = 0;
  if (!whole.header(kSequenceTag, n) || n != whole.left()) return false;
  return whole.non_negative_integer(r) && whole.non_negative_integer(s) && whole.left() == 0;
}

}  // namespace pk::detail
