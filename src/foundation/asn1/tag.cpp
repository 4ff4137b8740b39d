/*
 * Turns a tag into short diagnostic text: numbers below 31 become their single identifier octet in
 * hex, larger ones a bracketed class and number.
 */
#include "foundation/asn1/tag.h"

#include <cstdio>

namespace asn1 {

std::string describe_tag(Tag t) {
  const uint32_t number = tag_number(t);
  if (number < 31) {
    // Keeps the constructed bit, so constructed context tag 0 prints as 0xa0.
    const unsigned octet = ((t >> 24) & 0xE0u) | number;
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", octet);
    return buf;
  }
  const char* cls = "UNIVERSAL ";
  switch (t & kClassMask) {
    case kApplication:
      cls = "APPLICATION ";
      break;
    case kContext:
      cls = "";
      break;
    case kPrivate:
      cls = "PRIVATE ";
      break;
    default:
      break;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%s%u]", cls, static_cast<unsigned>(number));
  return buf;
}

}  // namespace asn1
