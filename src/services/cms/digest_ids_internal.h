// The digest AlgorithmIdentifiers of CMS messages: the OID of a toolkit
// digest code, with NULL parameters.
#pragma once

#include <optional>

#include "foundation/asn1/x509_name.h"

namespace tk::cms {

// MD5 (1), SHA-1 (2), HAS-160 (5), SHA-256 (6), SHA-384 (7), SHA-512 (8);
// null for any other code.
std::optional<asn1::AlgorithmIdentifier> digest_identifier(int digestCode);

}  // namespace tk::cms
