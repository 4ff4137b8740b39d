// Path validation with the valid-policy tree: the certificate step, the
// preparation for the next certificate and the wrap-up at the end
// certificate (T_ValidateCertPathWithPolicy itself is in validate_front.h).
#pragma once

#include "foundation/asn1/x509_certificate.h"
#include "services/validate/path_cert_check.h"

struct T_VERIFY_CONTEXT;

// The checks of one certificate (index i from the top, kind as in
// path_cert_check.h): its signature under the issuer's key (DSA parameters
// the key inherits given apart), validity, revocation, name chaining, the
// extensions' rules, names, the end certificate's key usage, and the
// growth of the policy tree. The trusted root (kind 0) stands for itself:
// only its period is checked. 0 or the first failure's code, stored.
int TI_PolicyStepAt(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                    const asn1::Certificate* issuer, const asn1::Any* inherited, int index,
                    const T_PATH_PLACE& place);

// The same for a certificate with one CRL, issued by `issuer`.
int T_ValidatePathPolicyStep(T_VERIFY_CONTEXT* vctx, int kind, int usage,
                             const asn1::Certificate* cert, const asn1::Certificate* issuer,
                             int index, const asn1::CertificateList* crl);

// After every certificate but the last: policy mappings, name constraints,
// the counters, inhibitAnyPolicy, path length, basicConstraints and the
// CA's key usage (keyCertSign, whether the extension is critical or not).
// A self-issued certificate does not count for the counters and the path
// length. 0; -1 unusable policy extensions; 50015; 50016; 50017; 50022;
// 50023; 50109.
int TI_PreparePolicyNext(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert,
                         bool selfIssued);

// At the end certificate: the last explicit-policy count and the cut
// against the initial policy set. 0; -1; 50014 no valid policy where one is
// required.
int TI_PolicyWrapUp(T_VERIFY_CONTEXT* vctx, int kind, const asn1::Certificate* cert);
