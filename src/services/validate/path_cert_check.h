// The per-certificate step of basic path validation: one certificate
// against its issuer, with the CRLs that may cover it.
#pragma once

#include "foundation/asn1/x509_certificate.h"
#include "services/validate/crl_status.h"

struct T_VERIFY_CONTEXT;

// Certificate kinds on a path.
inline constexpr int T_PATH_KIND_ANCHOR = 0;  // the trusted root at the top
inline constexpr int T_PATH_KIND_CA = 1;
inline constexpr int T_PATH_KIND_END = 2;

// Where a certificate stands on its path.
struct T_PATH_PLACE {
  const T_REVOCATION_SOURCES* sources;  // what revocation draws on
  bool selfIssued;                      // subject and issuer are one name
  bool last;                            // the end of the path
};

// Runs the checks in order (validity, revocation, name chaining, the
// extensions' rules, names, explicit policy, policy mappings, certificate
// policies, then for CAs path length, basicConstraints, nameConstraints,
// policyConstraints, keyUsage, and extKeyUsage for every kind) and stops
// at the first that fails. The result is stored, also 0. The certificate's
// signature is the caller's to check.
int TI_CheckPathCertAt(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                       const asn1::Certificate* issuer, int index, const T_PATH_PLACE& place);

// The same for a certificate with one CRL, issued by `issuer` (the end of
// its path when its kind is 2).
int TI_CheckPathCert(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                     const asn1::Certificate* issuer, int index, const asn1::CertificateList* crl);
