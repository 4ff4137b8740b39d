// Single-certificate checks that path validation, the directory client and
// the storage layer share: the validity period, the key usage a user
// certificate is fit for, and the issuer and CRL matches by key identifier.
// They work on decoded values; the verification context's owner takes the
// result codes.
#pragma once

#include <cstdint>

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// The instant of a certificate or CRL time; -1 when it cannot be read.
int64_t TI_TimeOf(const asn1::Time& time);

// 0 when notBefore <= now <= notAfter, both ends included; -1 otherwise
// (also for a null certificate). Nothing is stored.
int T_CheckCertValidity(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs);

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

// 1 when the CRL's and the certificate's authorityKeyIdentifier both carry
// all three fields and they are equal pairwise; else 0.
int T_MatchCrlAki(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                  const asn1::Certificate* cert);
