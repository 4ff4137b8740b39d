/*
 * Finds a digest code in a constant table and builds its AlgorithmIdentifier with explicit NULL
 * parameters.
 */
#include "services/cms/digest_ids_internal.h"

namespace tk::cms {

namespace {

struct Row {
  int code;
  asn1::OidLiteral oid;
};

// The codes have gaps: 5 finds the third row, while 3 and 4 find none and give nullopt.
constexpr Row kDigests[] = {
    {1, asn1::oid_literal("1.2.840.113549.2.5")},
    {2, asn1::oid_literal("1.3.14.3.2.26")},
    {5, asn1::oid_literal("1.2.410.200004.1.2")},
    {6, asn1::oid_literal("2.16.840.1.101.3.4.2.1")},
    {7, asn1::oid_literal("2.16.840.1.101.3.4.2.2")},
    {8, asn1::oid_literal("2.16.840.1.101.3.4.2.3")},
};

}  // namespace

std::optional<asn1::AlgorithmIdentifier> digest_identifier(int digestCode) {
  for (const Row& row : kDigests)
    if (row.code == digestCode) return asn1::AlgorithmIdentifier{row.oid, asn1::Any::of_null()};
  return std::nullopt;
}

}  // namespace tk::cms
