// Single-certificate checks that path validation, the directory client and
// the storage layer share: the validity period, the key usage a user
// certificate is fit for, and the issuer and CRL matches by key identifier.
// They work on decoded values; the verification context's owner takes the
// result codes.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// The instant of a certificate or CRL time; -1 when it cannot be read.
int64_t TI_TimeOf(const asn1::Time& time);

// 0 when notBefore <= now <= notAfter, both ends included; -1 otherwise
// (also for a null certificate). Nothing is stored.
int T_CheckCertValidity(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs);
// The same as a truth value: 1 inside the period, 0 outside.
int TI_IsWithinValidity(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs);

// Decodes an encoded certificate (DER or Base64 text): 1 when the current
// time is inside its validity period, 0 when not. A certificate that does
// not decode is not time-valid: 0 with 50002 stored and the codec's
// diagnostic in the detail text. 50001 (stored) for an empty certificate;
// -1 without a context.
int T_IsCertTimeValid(T_CONTEXT* ctx, const CSSM_DATA* cert);

// 0 when the certificate may serve the usage, -1 otherwise: usage 1
// (encryption) needs keyUsage with dataEncipherment, keyEncipherment or
// keyAgreement; 2 (signing) digitalSignature or nonRepudiation; 4 (time
// stamping) extKeyUsage with id-kp-timeStamping. A missing or undecodable
// extension, or any other usage, gives -1.
int T_CheckUserKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int usage);

// 1 when the issuer's subject equals the certificate's issuer name and the
// certificate's authorityKeyIdentifier keyIdentifier equals the issuer's
// subjectKeyIdentifier (equal length and bytes); 0 otherwise, also when
// either extension is missing; 50001 (stored) for missing input.
int TI_CheckIssuerKeyId(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                        const asn1::Certificate* issuer);

// 1 when the names chain as for TI_CheckIssuerKeyId and the certificate's
// authorityKeyIdentifier carries all three fields: the key identifier
// equal to the issuer's subjectKeyIdentifier, the serial number equal to
// the issuer's (length and bytes), and the issuer names, rendered as one
// text, equal to the issuer's issuer DN text; else 0.
int T_MatchIssuerByAki(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                       const asn1::Certificate* issuer);

// 1 when the CRL's and the certificate's authorityKeyIdentifier both carry
// all three fields and they are equal pairwise; else 0.
int T_MatchCrlAki(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                  const asn1::Certificate* cert);
