/*
 * Wraps header and body in one SEQUENCE for the protection, copying kept bytes only when both
 * parts have them, otherwise encoding both afresh.
 */
#include "foundation/asn1/cmp.h"

namespace asn1 {

Bytes PKIMessage::protected_part() const {
  Writer w(true, "ProtectedPart");
  const std::size_t mark = w.open(kTagSequence);
  if (!header.raw.bytes.empty() && !body.raw.bytes.empty()) {
    w.raw(header.raw.bytes);
    w.raw(body.raw.bytes);
  } else {
    encode_value<PKIHeader>(w, header);
    encode_value<PKIBody>(w, body);
  }
  w.close(mark);
  if (w.failed()) return {};
  return Bytes(w.bytes().begin(), w.bytes().end());
}

}  // namespace asn1
