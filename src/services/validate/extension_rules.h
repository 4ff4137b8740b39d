// The extensions path validation understands: a certificate or CRL with a
// critical extension outside these, or with one extension twice, cannot
// be relied on (RFC 5280 4.2, 5.2, 5.3).
#pragma once

#include "foundation/asn1/x509_certificate.h"

// Every critical extension of the certificate is one path validation
// processes, and no extension appears twice.
bool TI_CertExtensionsUnderstood(const asn1::Certificate& cert);
bool TI_CertExtensionsUnique(const asn1::Certificate& cert);

// The same for a CRL and every one of its entries.
bool TI_CrlExtensionsUnderstood(const asn1::CertificateList& crl);
