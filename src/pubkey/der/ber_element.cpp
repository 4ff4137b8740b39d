// The element reader that walks a buffer of domain parameters.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pubkey/der/der.h"

namespace {

// Whole identifier octets, not tag numbers: SEQUENCE is tag 16 with the constructed bit 0x20,
// hence 0x30.
enum : uint8_t {
  kInteger = 0x02,
  kOctetString = 0x04,
  kNull = 0x05,
  kObjectId = 0x06,
  kUtf8String = 0x0C,
  kPrintableString = 0x13,
  kSequence = 0x30,
  kSet = 0x31,
};

// A copy of n octets in a new C-heap block (one octet at least, so that an
// empty copy is still a block).
bool copy_out(CSSM_DATA* out, const uint8_t* from, int32_t n) {
  auto* data = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<std::size_t>(n) : 1));
  if (data == nullptr) return false;
  if (n > 0) std::memcpy(data, from, static_cast<std::size_t>(n));
  out->Data = data;
  out->Length = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

int BER_ReadLength(const uint8_t* buffer, int32_t length, int32_t* outLength, int32_t* position) {
  // Works on a copy, so that each failure leaves the caller's position alone.
  int32_t pos = *position;
  if (pos < 0 || pos >= length) return -1;
  const uint8_t first = buffer[pos++];
  int32_t value = first;
  if (first >= 0x80) {
    const int count = first & 0x7F;
    // 0x80 gives a count of 0, the indefinite form, and 0x85 and above give more than four; both
    // are refused.
    if (count < 1 || count > 4 || count > length - pos) return -1;
    // Unsigned, so four octets up to FF FF FF FF fit before the range test. 82 01 2C gives 1, then
    // 300.
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | buffer[pos++];
    if (v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return -1;
    value = static_cast<int32_t>(v);
  }
  *outLength = value;
  *position = pos;
  return 1;
}

int BER_ReadElement(const uint8_t* buffer, int32_t length, CSSM_DATA* out, int32_t* position) {
  // Nesting is not recorded, so repeated calls list the elements in order. In 30 06 02 01 05 02 01
  // 07 the first call returns 05 and moves the position to 5; the second returns 07 and moves it
  // to 8.
  int32_t pos = *position;
  for (;;) {
    if (pos < 0 || pos >= length) return -1;
    const uint8_t id = buffer[pos];
    // Nothing is copied, and the caller has to step over the NULL itself, or the next call stops
    // at it again.
    if (id == kNull) {
      *position = pos;
      return 5;
    }
    // Starts at the length octets; BER_ReadLength moves it to the first content octet.
    int32_t content = pos + 1;
    int32_t n = 0;
    if (BER_ReadLength(buffer, length, &n, &content) != 1 || n > length - content) return -1;
    switch (id) {
      case kInteger:
      case kOctetString:
      case kObjectId:
        if (!copy_out(out, buffer + content, n)) return -1;
        *position = content + n;
        return 1;
      case kPrintableString:
      case kUtf8String:
        // Copies from pos, not content, so the identifier and length octets stay in front of the
        // text and tell its string type.
        if (!copy_out(out, buffer + pos, content + n - pos)) return -1;
        *position = content + n;
        return 1;
      case kSequence:
      case kSet:
        // Each turn moves pos past at least two octets, so the loop ends.
        pos = content;  // the first element inside
        break;
      default:
        return -1;
    }
  }
}
