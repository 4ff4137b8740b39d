// Records, octet conversion, bit queries and comparison.
#include <algorithm>
#include <bit>
#include <cstring>

#include "plat/bytes.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_internal.h"

namespace mp::detail {

int store(MP_INT* r, const uint32_t* w, int32_t n, uint32_t sign) {
  // Trimming comes before the capacity check, so a five-word result whose top word is 0 still fits
  // an r of four words.
  n = trimmed(w, n);
  if (n > r->capacity) return 0;
  // w may be r's own words, as in MP_TruncateBits, and then there is nothing to move.
  if (n > 0 && w != r->words)
    std::memmove(r->words, w, static_cast<std::size_t>(n) * sizeof(uint32_t));
  r->used = n;
  // Zero is stored with sign 0, which MP_Compare relies on when it looks at the signs first.
  r->sign = n == 0 ? 0 : (sign & 1u);
  return 1;
}

int store_zero(MP_INT* r) {
  r->used = 0;
  r->sign = 0;
  return 1;
}

bool read_secret(uint32_t* out, int32_t width, const MP_INT* a) {
  const int32_t used = a->used > 0 ? a->used : 0;
  // A number longer than width is refused only if an extra word is nonzero, and before out is
  // written.
  for (int32_t i = width; i < used; ++i) {
    if (a->words[i] != 0) return false;
  }
  const int32_t have = used < width ? used : width;
  // Without this case have - 1 would be -1 and index far outside a's words.
  if (have == 0) {
    std::fill(out, out + width, 0u);
    return true;
  }
  for (int32_t i = 0; i < width; ++i) {
    // Past a's words the last one is read again and masked away. The mask
    // is opaque to the compiler, which would otherwise split the loop at
    // a's length.
    const uint32_t inside =
        pk::ct::lt<uint32_t>(static_cast<uint32_t>(i), static_cast<uint32_t>(have));
    // With width 4 and two words used, i = 2 and 3 both read word 1, and the zero mask turns them
    // into 0.
    const uint32_t at =
        pk::ct::select<uint32_t>(inside, static_cast<uint32_t>(i), static_cast<uint32_t>(have - 1));
    out[i] = a->words[at] & inside;
  }
  return true;
}

int store_secret(MP_INT* r, const uint32_t* w, int32_t n) {
  // The full n is checked, not the trimmed length, so whether the call succeeds does not depend on
  // the value in w.
  if (n > r->capacity) return 0;
  int32_t used = 0;
  for (int32_t i = 0; i < n; ++i) {
    r->words[i] = w[i];
    // used = i + 1 where word i is nonzero: the last such i wins.
    const uint32_t nonzero = ~pk::ct::is_zero<uint32_t>(w[i]);
    // For the words {5, 0, 7, 0} used goes 1, 1, 3, 3.
    used = static_cast<int32_t>(pk::ct::select<uint32_t>(nonzero, static_cast<uint32_t>(i + 1),
                                                         static_cast<uint32_t>(used)));
  }
  r->used = used;
  r->sign = 0;
  return 1;
}

}  // namespace mp::detail

using mp::detail::View;
using mp::detail::view;

void MP_Init(MP_INT* a, uint32_t* storage, int32_t capacity) {
  a->sign = 0;
  a->used = 0;
  // The storage stays the caller's and must outlive a; its contents need no clearing, as used = 0
  // already means zero.
  a->words = storage;
  a->capacity = capacity;
}

int MP_Copy(MP_INT* r, const MP_INT* a) {
  const View v = view(a);
  return mp::detail::store(r, v.w, v.n, v.sign);
}

int MP_SetWord(MP_INT* r, uint32_t w) { return mp::detail::store(r, &w, 1, 0); }

int MP_FromOctets(MP_INT* r, const uint8_t* bytes, int32_t length) {
  if (length < 0) return 0;
  while (length > 0 && bytes[0] == 0) {
    ++bytes;
    --length;
  }
  // Leading zero octets are gone by now, so the top word is nonzero and n can become used without
  // trimming.
  const int32_t n = (length + 3) / 4;
  if (n > r->capacity) return 0;
  // Whole groups of four octets from the end, then the short group in front.
  int32_t i = 0;
  // The octets 01 02 03 04 05 give word 0 = 0x02030405 here and word 1 = 0x01 from the short
  // group.
  for (int32_t end = length; end >= 4; end -= 4) r->words[i++] = plat::load_be32(bytes + end - 4);
  if (const int32_t head = length % 4; head != 0) {
    uint32_t w = 0;
    for (int32_t k = 0; k < head; ++k) w = (w << 8) | bytes[k];
    r->words[i++] = w;
  }
  r->used = n;
  r->sign = 0;
  return 1;
}

int32_t MP_ToOctets(uint8_t* out, const MP_INT* a) {
  const View v = view(a);
  if (v.n == 0) return 0;
  const uint32_t top = v.w[v.n - 1];
  // Only the octets the top word needs are written, so the output has no leading zeros: 0x1FF has
  // 9 bits and takes 2.
  const int head = (std::bit_width(top) + 7) / 8;
  for (int k = 0; k < head; ++k) out[k] = static_cast<uint8_t>(top >> (8 * (head - 1 - k)));
  uint8_t* p = out + head;
  for (int32_t i = v.n - 2; i >= 0; --i, p += 4) plat::store_be32(p, v.w[i]);
  return static_cast<int32_t>(p - out);
}

int32_t MP_BitLength(const MP_INT* a) {
  const View v = view(a);
  if (v.n == 0) return 0;
  return 32 * (v.n - 1) + static_cast<int32_t>(std::bit_width(v.w[v.n - 1]));
}

int MP_TestBit(const MP_INT* a, int32_t i) {
  const View v = view(a);
  if (i < 0 || i / 32 >= v.n) return 0;
  return static_cast<int>((v.w[i / 32] >> (i % 32)) & 1u);
}

int MP_TruncateBits(MP_INT* a, int32_t n) {
  const View v = view(a);
  // A bound at or past the end of a's words fails and leaves a as it was: n = 64 on a two-word
  // number returns 0.
  if (n < 0 || n / 32 >= v.n) return 0;
  int32_t keep = n / 32;
  if (n % 32 != 0) {
    // For n = 40 this keeps the low 8 bits of word 1; a multiple of 32 just drops whole words.
    a->words[keep] &= (uint32_t{1} << (n % 32)) - 1;
    ++keep;
  }
  return mp::detail::store(a, a->words, keep, v.sign);
}

int MP_CompareMagnitude(const MP_INT* a, const MP_INT* b) {
  const View x = view(a);
  const View y = view(b);
  // The longer number is the larger, given views without zero top words; callers may use only the
  // sign of the result.
  if (x.n != y.n) return x.n - y.n;
  return mp::detail::compare_magnitudes(x, y);
}

int MP_Compare(const MP_INT* a, const MP_INT* b) {
  const View x = view(a);
  const View y = view(b);
  if (x.sign != y.sign) return x.sign == 0 ? 1 : -1;
  const int c = MP_CompareMagnitude(a, b);
  const int order = c > 0 ? 1 : (c < 0 ? -1 : 0);
  // Between negatives the larger magnitude is the smaller number: -5 against -3 has order 1 and
  // returns -1.
  return x.sign == 0 ? order : -order;
}
