// Signatures of certificates and CRLs under an issuer's key, checked over
// the signed bytes exactly as they were decoded (never a re-encoding).
#pragma once

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// 1 when the certificate's signature verifies with the issuer's public key;
// any other value means "not verified": 50008 (the signature fails), 60004
// (an algorithm the toolkit does not know), 10002 (key parameters that do
// not decode), 50001 (missing input), 50000 (no context); stored.
int TI_VerifyCertSignature(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                           const asn1::Certificate* issuer);
// The same for a CRL; 50009 when its signature fails.
int TI_VerifyCrlSignature(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                          const asn1::Certificate* issuer);
