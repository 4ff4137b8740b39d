/*
 * Decides whether the critical extensions of a certificate, a CRL or a CRL entry are ones this
 * code accepts. The exported checks hand an extension list and the fixed OID list for its kind to
 * understood, which looks up critical extensions with known and lets the others pass. Repeated
 * extensions are a separate check for certificates, so a caller needs both.
 */
#include "services/validate/extension_rules.h"

#include <algorithm>
#include <initializer_list>

namespace {

namespace oids = asn1::oids;

// Extensions of a certificate that the checks of a path read or that bind
// nothing a relying party has to act on.
const std::initializer_list<asn1::OidLiteral> kCertExtensions = {
    oids::kSubjectKeyIdentifier,  oids::kKeyUsage,
    oids::kSubjectAltName,        oids::kIssuerAltName,
    oids::kBasicConstraints,      oids::kNameConstraints,
    oids::kCrlDistributionPoints, oids::kCertificatePolicies,
    oids::kPolicyMappings,        oids::kAuthorityKeyIdentifier,
    oids::kPolicyConstraints,     oids::kExtKeyUsage,
    oids::kFreshestCrl,           oids::kInhibitAnyPolicy,
    oids::kAuthorityInfoAccess,
};

// Kept apart from the certificate list because acceptance depends on the place: a critical
// cRLNumber passes in a CRL but fails in a certificate.
const std::initializer_list<asn1::OidLiteral> kCrlExtensions = {
    oids::kAuthorityKeyIdentifier,
    oids::kIssuerAltName,
    oids::kCrlNumber,
    oids::kDeltaCrlIndicator,
    oids::kIssuingDistributionPoint,
    oids::kFreshestCrl,
};

constexpr asn1::OidLiteral kInvalidityDate = asn1::oid_literal("2.5.29.24");
constexpr asn1::OidLiteral kHoldInstruction = asn1::oid_literal("2.5.29.23");

// certificateIssuer belongs here because in an indirect CRL it says whose certificate the entry
// revokes.
const std::initializer_list<asn1::OidLiteral> kEntryExtensions = {
    oids::kCrlReason, kInvalidityDate, kHoldInstruction, oids::kCertificateIssuer};

bool known(const asn1::Oid& id, const std::initializer_list<asn1::OidLiteral>& list) {
  return std::any_of(list.begin(), list.end(), [&](const asn1::OidLiteral& l) { return id == l; });
}

// An absent or empty extension list passes, since nothing critical is in it.
bool understood(const std::optional<asn1::Extensions>& exts,
                const std::initializer_list<asn1::OidLiteral>& list) {
  if (!exts) return true;
  return std::all_of(exts->begin(), exts->end(), [&](const asn1::Extension& e) {
    return !e.is_critical() || known(e.extnID, list);
  });
}

}  // namespace

bool TI_CertExtensionsUnderstood(const asn1::Certificate& cert) {
  return understood(cert.tbsCertificate.extensions, kCertExtensions);
}

// Compares each pair once, critical or not; five extensions take at most ten comparisons.
bool TI_CertExtensionsUnique(const asn1::Certificate& cert) {
  const auto& exts = cert.tbsCertificate.extensions;
  if (!exts) return true;
  for (std::size_t i = 0; i < exts->size(); ++i)
    for (std::size_t j = i + 1; j < exts->size(); ++j)
      if ((*exts)[i].extnID == (*exts)[j].extnID) return false;
  return true;
}

bool TI_CrlExtensionsUnderstood(const asn1::CertificateList& crl) {
  const asn1::TBSCertList& tbs = crl.tbsCertList;
  if (!understood(tbs.crlExtensions, kCrlExtensions)) return false;
  // A CRL without this field revokes nothing, so there are no entries to look at.
  if (!tbs.revokedCertificates) return true;
  return std::all_of(tbs.revokedCertificates->begin(), tbs.revokedCertificates->end(),
                     [](const asn1::RevokedCertificate& r) {
                       return understood(r.crlEntryExtensions, kEntryExtensions);
                     });
}
