/*
 * Finds an address in an authority information access extension: the value is decoded, its entries
 * are walked in order, and the location of the first one with the wanted access method is written
 * as "URL=" text.
 */
#include <cstring>
#include <new>
#include <string>

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/x509/cert_text.h"
#include "foundation/x509/cert_text_internal.h"
#include "foundation/x509/x509_internal.h"

namespace {

// The location's text, or false for a kind that is not an address.
bool location_text(const asn1::GeneralName& location, std::string& out) {
  using G = asn1::GeneralName;
  switch (location.value.index()) {
    case G::kUri:
      out = std::get<G::kUri>(location.value).value;
      return true;
    case G::kRfc822Name:
      out = std::get<G::kRfc822Name>(location.value).value;
      return true;
    case G::kIpAddress:
      out = tk::x509::ip_address_text(std::get<G::kIpAddress>(location.value));
      return true;
    default:
      return false;
  }
}

}  // namespace

int T_GetAiaUrl(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Extension* ext, int kind,
                char* out) try {
  if (ext == nullptr || out == nullptr) return T_ERR_CERT_INPUT;
  // Cleared before decoding, so a value that does not decode or has no matching entry leaves an
  // empty text.
  out[0] = '\0';
  tk::x509::PduValue<asn1::AuthorityInfoAccessSyntax> access(ctx, world,
                                                             asn1::pdu::kAuthorityInfoAccessSyntax);
  if (!access.decode(ext->extnValue.data(), ext->extnValue.size())) {
    tk::x509::set_detail_text(ctx, world != nullptr ? world->diagText : "");
    return T_ERR_ASN1_DECODE;
  }
  // Any kind other than T_AIA_OCSP selects the CA issuers method.
  const asn1::OidLiteral& method =
      kind == T_AIA_OCSP ? asn1::oids::kAccessOcsp : asn1::oids::kAccessCaIssuers;
  for (const asn1::AccessDescription& d : *access.get()) {
    // The first entry with the method settles the result; later ones are not tried, even when its
    // location is of a kind that location_text refuses. In that case the output holds the bare
    // "URL=" and -1 is returned.
    if (!(d.accessMethod == method)) continue;
    std::string location;
    const bool known = location_text(d.accessLocation, location);
    tk::x509::put_text(out, T_CERT_URL_FIELD, "URL=" + location);
    return known ? T_OK : -1;
  }
  return -1;
} catch (const std::bad_alloc&) {
  return T_ERR_MEMORY;
}
