// An extension's value decoded by PDU number, for checks that only need to
// know whether it is there and what it says.
#pragma once

#include "env/context.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/x509_certificate.h"

namespace tk {

// Decodes the value of the first extension with the OID into out; false
// when the list is null, the extension absent or its value undecodable.
template <class T>
bool decode_extension(T_CONTEXT* ctx, const asn1::Extensions* list, const asn1::OidLiteral& id,
                      int pdu, T* out) {
  if (ctx == nullptr || list == nullptr) return false;
  const asn1::Extension* ext = asn1::find_extension(*list, asn1::Oid(id));
  if (ext == nullptr) return false;
  WorkingWorld world(ctx);
  if (!world.ok()) return false;
  PduValue<T> value(ctx, world.get(), pdu);
  if (!value.decode(ext->extnValue.data(), ext->extnValue.size())) return false;
  *out = *value.get();
  return true;
}

}  // namespace tk
