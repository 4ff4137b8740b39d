// Building whole elements: identifier, DER length and content in one block.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pubkey/der/der.h"

// For 300 the loop runs twice, giving 3: the octets 82 01 2C. For 127 it is skipped, giving 1.
int32_t BER_LengthSize(int32_t length) {
  int32_t n = 1;
  if (length >= 0x80) {
    for (uint32_t v = static_cast<uint32_t>(length); v != 0; v >>= 8) ++n;
  }
  return n;
}

int32_t BER_WriteLength(uint8_t* out, int32_t length) {
  uint8_t* p = out;
  DER_PutLength(&p, length);
  return static_cast<int32_t>(p - out);
}

int BER_BuildElement(uint8_t identifier, const uint8_t* content, int32_t length, CSSM_DATA* out) {
  if (length < 0 || (length > 0 && content == nullptr)) return -1;
  // Must agree with what BER_WriteLength writes, since the content is copied to data + header. For
  // 200 octets, header is 3 and total 203.
  const int32_t header = 1 + BER_LengthSize(length);
  // Subtracts from the maximum because header + length could overflow.
  if (length > std::numeric_limits<int32_t>::max() - header) return -1;
  const int32_t total = header + length;
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(total)));
  if (data == nullptr) return -1;
  data[0] = identifier;
  BER_WriteLength(data + 1, length);
  if (length > 0) std::memcpy(data + header, content, static_cast<std::size_t>(length));
  out->Data = data;
  out->Length = static_cast<uint32_t>(total);
  return 1;
}
