/*
 * Finds an extension by identifier in a linear scan, and gives certificates and CRLs their version
 * checks, which return null to accept a value or a message to refuse it.
 */
#include "foundation/asn1/x509_certificate.h"

namespace asn1 {

const Extension* find_extension(const Extensions& list, const Oid& id) {
  for (const Extension& e : list)
    if (e.extnID == id) return &e;
  return nullptr;
}

const char* TBSCertificate::asn1_check(const TBSCertificate& v) {
  const int version = v.version_number();
  if (version < 0 || version > 2) return "unknown certificate version";
  return nullptr;
}

const char* TBSCertList::asn1_check(const TBSCertList& v) {
  // An absent version is accepted as v1.
  if (!v.version) return nullptr;
  const auto version = v.version->to_int64();
  if (!version || *version < 0 || *version > 1) return "unknown CRL version";
  return nullptr;
}

}  // namespace asn1
