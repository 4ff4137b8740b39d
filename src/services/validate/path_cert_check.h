// The per-certificate step of basic path validation: one certificate
// against its issuer, with the CRL that covers it.
#pragma once

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// Certificate kinds on a path.
inline constexpr int T_PATH_KIND_ANCHOR = 0;  // the top, or self-issued: its own issuer
inline constexpr int T_PATH_KIND_CA = 1;
inline constexpr int T_PATH_KIND_END = 2;

// Runs the checks in order (validity, revocation, name chaining, names,
// explicit policy, policy mappings, certificate policies, then for CAs path
// length, basicConstraints, nameConstraints, policyConstraints, keyUsage,
// and extKeyUsage for every kind) and stops at the first that fails. The
// result is stored, also 0.
int TI_CheckPathCert(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                     const asn1::Certificate* issuer, int index, const asn1::CertificateList* crl);
// The same for a CRL whose signature under the issuer the caller has just
// checked (the step that chose it): an RSA check is the dearest part of
// the step, so it is not made twice.
int TI_CheckPathCertWithCheckedCrl(T_VERIFY_CONTEXT* vctx, int kind, int usage,
                                   const asn1::Certificate* cert, const asn1::Certificate* issuer,
                                   int index, const asn1::CertificateList* crl);
