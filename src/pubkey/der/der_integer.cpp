// INTEGER contents: two's complement on the wire, sign and magnitude in a
// DER_STRING.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "plat/secure.h"
#include "pubkey/der/der.h"

namespace {

// A C-heap block of n octets plus the spare zero octet.
uint8_t* allocate_content(int32_t n) {
  return static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(n) + 1, 1));
}

void free_content(DER_STRING* a) {
  if (a->data != nullptr) plat::secure_wipe(a->data, static_cast<std::size_t>(a->length) + 1);
  std::free(a->data);
  a->data = nullptr;
}

// Two's-complement negation of n big-endian octets from `in` into `out`
// (which may be the same): the low zero octets stay, the lowest nonzero
// one is negated, every octet above it inverted. Zero stays zero.
void negate(uint8_t* out, const uint8_t* in, int32_t n) {
  int32_t i = n - 1;
  for (; i >= 0 && in[i] == 0; --i) out[i] = 0;
  if (i < 0) return;
  out[i] = static_cast<uint8_t>(-in[i]);
  for (--i; i >= 0; --i) out[i] = static_cast<uint8_t>(~in[i]);
}

// Whether a magnitude needs an FF in front to be written as a negative
// two's-complement number: above 0x80..., or 0x80 followed by more.
bool negative_needs_pad(const uint8_t* m, int32_t n) {
  if (m[0] > 0x80) return true;
  return m[0] == 0x80 && std::any_of(m + 1, m + n, [](uint8_t b) { return b != 0; });
}

// Reads the header of an element of tag number 2 in the definite form:
// *p moves to its content, *len gets the content length.
bool integer_header(const uint8_t** p, int32_t* len, int32_t max) {
  int32_t tag = 0, xclass = 0;
  const int flags = DER_GetObject(p, len, &tag, &xclass, max);
  return (flags & DER_FAILED) == 0 && (flags & DER_INDEFINITE) == 0 && tag == DER_TAG_INTEGER;
}

// Gives *a (a new string when null) the content `data` of `size` octets,
// wiping and freeing its old content; false, with data freed, when no new
// string can be had.
bool install(DER_STRING** a, uint8_t* data, int32_t size, int32_t type) {
  if (*a == nullptr) *a = DER_StringNew(DER_TYPE_INTEGER);
  if (*a == nullptr) {
    std::free(data);
    return false;
  }
  free_content(*a);
  (*a)->data = data;
  (*a)->length = size;
  (*a)->type = type;
  return true;
}

}  // namespace

DER_STRING* DER_StringNew(int32_t type) {
  auto* s = static_cast<DER_STRING*>(std::calloc(1, sizeof(DER_STRING)));
  if (s != nullptr) s->type = type;
  return s;
}

void DER_StringFree(DER_STRING* a) {
  if (a == nullptr) return;
  free_content(a);
  std::free(a);
}

int DER_DecodeInteger(DER_STRING** a, const uint8_t** pp, int32_t max) {
  const uint8_t* p = *pp;
  int32_t len = 0;
  if (!integer_header(&p, &len, max)) return -1;

  const uint8_t* content = p;
  int32_t n = len;
  int32_t type = DER_TYPE_INTEGER;
  const bool negative = n > 0 && (content[0] & 0x80) != 0;
  if (n > 1 && content[0] == (negative ? 0xFF : 0x00)) {
    ++content;
    --n;
  }
  // The magnitude of an all-zero negative content (FF 00.., 80 00..) is a one
  // followed by as many zero octets: one octet longer than the content.
  const bool all_zero =
      negative && std::all_of(content, content + n, [](uint8_t b) { return b == 0; });
  const int32_t size = all_zero ? n + 1 : n;
  uint8_t* data = allocate_content(size);
  if (data == nullptr) return -1;
  if (!negative) {
    std::memcpy(data, content, static_cast<std::size_t>(n));
  } else if (all_zero) {
    data[0] = 1;
  } else {
    negate(data, content, n);
  }
  if (negative) type = DER_TYPE_NEG_INTEGER;

  if (!install(a, data, size, type)) return -1;
  *pp = p + len;
  return 1;
}

int32_t DER_EncodeInteger(const DER_STRING* a, uint8_t** pp) {
  if (a == nullptr || a->length < 0) return 0;
  const int32_t n = a->length;
  const bool negative = a->type == DER_TYPE_NEG_INTEGER;
  int pad = 0;
  if (n > 0)
    pad = negative ? (negative_needs_pad(a->data, n) ? 1 : 0) : (a->data[0] > 0x7F ? 1 : 0);
  const int32_t content = n == 0 ? 1 : n + pad;
  const int32_t total = DER_ObjectSize(0, content, DER_TAG_INTEGER);
  if (pp == nullptr || total < 0) return total;

  uint8_t* p = *pp;
  DER_PutObject(&p, 0, content, DER_TAG_INTEGER, 0);
  if (n == 0) {
    *p++ = 0;
  } else {
    if (pad != 0) *p++ = negative ? 0xFF : 0x00;
    if (negative) {
      negate(p, a->data, n);
    } else {
      std::memcpy(p, a->data, static_cast<std::size_t>(n));
    }
    p += n;
  }
  *pp = p;
  return total;
}

int DER_DecodeUnsignedInteger(DER_STRING** a, const uint8_t** pp, int32_t max) {
  const uint8_t* p = *pp;
  int32_t len = 0;
  if (!integer_header(&p, &len, max)) return -1;
  const uint8_t* content = p;
  int32_t n = len;
  if (n > 1 && content[0] == 0x00) {
    ++content;
    --n;
  }
  uint8_t* data = allocate_content(n);
  if (data == nullptr) return -1;
  if (n > 0) std::memcpy(data, content, static_cast<std::size_t>(n));
  if (!install(a, data, n, DER_TYPE_INTEGER)) return -1;
  *pp = p + len;
  return 1;
}

int DER_StringSet(DER_STRING* a, const uint8_t* data, int32_t length) {
  if (a == nullptr || length < 0 || (length > 0 && data == nullptr)) return 0;
  uint8_t* copy = allocate_content(length);
  if (copy == nullptr) return 0;
  if (length > 0) std::memcpy(copy, data, static_cast<std::size_t>(length));
  free_content(a);
  a->data = copy;
  a->length = length;
  return 1;
}

int DER_IntegerSetLong(DER_STRING* a, int32_t value) {
  if (a == nullptr) return 0;
  // The magnitude, INT32_MIN's included, in the fewest octets (one for 0).
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint8_t octets[4];
  int32_t n = 0;
  do {
    octets[3 - n++] = static_cast<uint8_t>(magnitude);
    magnitude >>= 8;
  } while (magnitude != 0);
  if (DER_StringSet(a, octets + 4 - n, n) == 0) return 0;
  a->type = value < 0 ? DER_TYPE_NEG_INTEGER : DER_TYPE_INTEGER;
  return 1;
}
