// Identifier and length octets.
#include <cstdint>
#include <limits>

#include "pubkey/der/der.h"

namespace {

constexpr int32_t kMaxValue = std::numeric_limits<int32_t>::max();

// Number of base-128 groups of a high tag number.
int tag_groups(int32_t tag) {
  // Tag 200 needs two groups, as 200 >> 7 is 1; tags up to 127 need one.
  int n = 1;
  for (uint32_t t = static_cast<uint32_t>(tag) >> 7; t != 0; t >>= 7) ++n;
  return n;
}

// Counts the leading count octet as well: 300 gives 3.
int length_octets(int32_t length) {
  if (length < 128) return 1;
  int n = 0;
  for (uint32_t l = static_cast<uint32_t>(length); l != 0; l >>= 8) ++n;
  return 1 + n;
}

}  // namespace

int DER_GetLength(const uint8_t** pp, int32_t* inf, int32_t* length, int32_t max) {
  const uint8_t* p = *pp;
  if (max < 1) return 0;
  const uint8_t first = *p++;
  --max;
  if (first == 0x80) {
    *inf = 1;
    *length = 0;
    *pp = p;
    return 1;
  }
  int32_t value = first;
  if (first > 0x80) {
    const int count = first & 0x7F;
    // This single test covers all the reads in the loop below, which has no bound check of its
    // own.
    if (max < count + 1) return 0;
    value = 0;
    for (int i = 0; i < count; ++i, ++p) {
      // Tested before the shift, as a value above 0x7FFFFF would leave 31 bits. Leading zero
      // octets do no harm: 85 00 00 00 01 2C still gives 300.
      if (value > (kMaxValue >> 8)) return 0;
      value = (value << 8) | *p;
    }
  }
  *inf = 0;
  *length = value;
  *pp = p;
  return 1;
}

int DER_GetObject(const uint8_t** pp, int32_t* length, int32_t* tag, int32_t* xclass, int32_t max) {
  const uint8_t* p = *pp;
  // A negative max is treated as empty input, so end never lies before p.
  const uint8_t* const end = p + (max > 0 ? max : 0);
  if (p == end) return DER_FAILED;
  const uint8_t id = *p++;
  int32_t number = id & 0x1F;
  if (number == 0x1F) {  // high tag number: base-128 groups, bit 8 set on all but the last
    number = 0;
    for (;;) {
      // The limit is 0xFFFFFF, the largest number that can take seven more bits. After the
      // identifier, the groups 81 48 give 1, then 128 + 72 = 200.
      if (p == end || number > (kMaxValue >> 7)) return DER_FAILED;
      const uint8_t group = *p++;
      number = (number << 7) | (group & 0x7F);
      if ((group & 0x80) == 0) break;
    }
  }
  if (p == end) return DER_FAILED;
  int32_t inf = 0;
  int32_t len = 0;
  if (DER_GetLength(&p, &inf, &len, static_cast<int32_t>(end - p)) == 0) return DER_FAILED;
  const int constructed = id & DER_CONSTRUCTED;
  if (inf != 0 && constructed == 0) return DER_FAILED;
  // The indefinite form passes with len 0; its real extent is unknown at this point.
  if (len > end - p) return DER_FAILED;
  *pp = p;
  *length = len;
  *tag = number;
  *xclass = id & 0xC0;
  // The two flags share no bits, so the result is 0, 0x20 or 0x21 and cannot be mistaken for
  // DER_FAILED.
  return constructed | inf;
}

int DER_CheckEndOfContents(const uint8_t** pp, int32_t remaining) {
  // Running out of octets counts as an end too, but *pp does not move; a single octet left over
  // gives 0.
  if (remaining <= 0) return 1;
  const uint8_t* p = *pp;
  if (remaining >= 2 && p[0] == 0 && p[1] == 0) {
    *pp = p + 2;
    return 1;
  }
  return 0;
}

void DER_PutLength(uint8_t** pp, int32_t length) {
  uint8_t* p = *pp;
  const int n = length_octets(length);
  if (n == 1) {
    *p++ = static_cast<uint8_t>(length);
  } else {
    *p++ = static_cast<uint8_t>(0x80 | (n - 1));
    // n includes the count octet, so n - 1 octets follow. For 300, n is 3: 82 is written, then 01
    // and 2C.
    for (int i = n - 2; i >= 0; --i)
      *p++ = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
  }
  *pp = p;
}

void DER_PutObject(uint8_t** pp, int constructed, int32_t length, int32_t tag, int32_t xclass) {
  uint8_t* p = *pp;
  const auto id = static_cast<uint8_t>((xclass & 0xC0) | (constructed != 0 ? DER_CONSTRUCTED : 0));
  // 31 already takes the long form, because those five bits all set are the marker for it.
  if (tag < 31) {
    *p++ = static_cast<uint8_t>(id | tag);
  } else {
    *p++ = static_cast<uint8_t>(id | 0x1F);
    // Highest group first, with bit 8 set on all but the last: 200 becomes 81 48.
    for (int i = tag_groups(tag) - 1; i >= 0; --i) {
      *p++ = static_cast<uint8_t>(((static_cast<uint32_t>(tag) >> (7 * i)) & 0x7F) |
                                  (i != 0 ? 0x80 : 0));
    }
  }
  *pp = p;
  // Continues from the position just stored, so *pp ends at the first content octet.
  DER_PutLength(pp, length);
}

// The first argument is ignored, as the constructed flag is one bit of the identifier and adds no
// octets. Tag 16 with 200 content octets gives 1 + 2 + 200 = 203.
int32_t DER_ObjectSize(int, int32_t length, int32_t tag) {
  if (length < 0) return -1;
  const int header = 1 + (tag < 31 ? 0 : tag_groups(tag)) + length_octets(length);
  if (length > kMaxValue - header) return -1;
  return header + length;
}
