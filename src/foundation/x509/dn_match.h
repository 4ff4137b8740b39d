// Name matching for path validation: two distinguished names are the same
// name when their RDNs match one by one, attribute values compared the way
// RFC 5280 (7.1) asks of directory strings: any string type, case and
// runs of white space folded, leading and trailing spaces dropped. Values
// of other types must have the same encoding.
#pragma once

#include <string>

#include "foundation/asn1/x509_name.h"

namespace tk::x509 {

bool names_match(const asn1::Name& a, const asn1::Name& b);

// Whether `name` lies in the subtree of `base`: the RDNs of base are the
// first RDNs of name (an empty base holds every name).
bool name_in_subtree(const asn1::Name& name, const asn1::Name& base);

// The normalised text of a directory-string value (its whole encoding), or
// false when it is not a string type the folding understands.
bool folded_string_value(const asn1::Any& value, std::string* out);

}  // namespace tk::x509
