// Revocation by CRL: whether a certificate's serial number is on a current
// CRL, and the result code of its reason.
#pragma once

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// The code of a CRLReason value (-1: no reason code, or one that did not
// decode) for an end certificate (isCa 0) or a CA certificate (isCa 1).
int TI_RevocationCode(int reason, int isCa);

// The entry's reasonCode: -1 when it has none or it does not decode.
int TI_EntryReason(const asn1::RevokedCertificate& entry);
// The revocation time of the context: the instant as local time
// "%Y-%m-%d %H:%M:%S" (empty when it cannot be read).
void TI_SetRevocationTime(T_VERIFY_CONTEXT* vctx, const asn1::Time& when);

// 0 not revoked (also without a CRL); 1 revoked: the reason's code (by the
// verification context's CA-certificate word) stored and the revocation
// time set as local time "%Y-%m-%d %H:%M:%S"; -1 when the CRL is outside
// thisUpdate..nextUpdate (50027 stored). Serial numbers are equal when
// their lengths and bytes are. No CRL extension is read.
int TI_CheckRevocation(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                       const asn1::Certificate* cert);
