// What the DN parser, formatter and comparison share: the attributes a DN
// text knows (their OIDs, the keywords the formatter writes, the types of
// their values and the alternatives those types offer), the split of a
// text into RDNs, and a working ASN.1 world.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/asn1/x509_name.h"
#include "env/context.h"
#include "foundation/x509/x509_internal.h"

namespace tk::x509 {

enum class Attr {
  kCountry,
  kStreet,
  kOrganization,
  kOrgUnit,
  kCommonName,
  kEmail,
  kSurname,
  kSerialNumber,
  kLocality,
  kState,
  kTitle,
  kBusinessCategory,
  kGivenName,
  kInitials,
  kGenerationQualifier,
  kDnQualifier,
  kDomainComponent,
};

// What the value's type is: one string type, or a directory-string CHOICE
// and which of its alternatives it offers.
enum class ValueKind {
  kCountry,         // PrintableString
  kFixed,           // PrintableString or IA5String, taken as it is
  kCommonName,      // teletex, printable, UTF-8, BMP
  kOrganization,    // teletex, printable, UTF-8, BMP (also the unit)
  kStreet,          // teletex, printable, UTF-8
  kPlainDirectory,  // printable, UTF-8
};

struct DnAttribute {
  Attr attr;
  asn1::OidLiteral oid;
  const char* keyword;        // as the formatter writes it, before "="
  const char* multi_keyword;  // the same inside a multi-valued RDN
  ValueKind kind;
  const char* type_name;  // the type name of the value's type tag
};

// The attribute of an OID, or null.
const DnAttribute* find_dn_attribute(const asn1::Oid& oid);
const DnAttribute& dn_attribute(Attr attr);

// The name of a directory-string alternative when the attribute's type
// offers it, else null.
const char* offered_alternative(ValueKind kind, std::size_t alternative);

// A value as the formatter writes it. Sets *text (null: the value is left
// out) and returns 0; 10002 (the diagnostic in the world) or 20006. With
// `as_printable`, a country value encoded as UTF8String is read as a
// PrintableString (the caller's value is not touched).
int format_dn_value(T_CONTEXT* ctx, T_ASN1_WORLD* world, const DnAttribute& attribute,
                    const asn1::Any& value, bool as_printable, std::optional<std::string>& text);

// The RDNs of a DN text in text order. An RDN runs to the next comma that
// is not escaped with a backslash, joined with every following part that
// holds no "=" (a value may hold commas); leading blanks are dropped and
// parts of blanks alone are skipped.
std::vector<std::string_view> dn_rdn_parts(std::string_view text);

}  // namespace tk::x509
