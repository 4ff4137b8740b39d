// The revocation status of a certificate from the CRLs at hand (RFC 5280
// 6.3): a CRL counts only when it is issued for the certificate (by its
// issuer, or as an indirect CRL by the CRL issuer its distribution point
// names), covers it (the issuing distribution point's name, the kinds of
// certificate and the reasons it holds), is current, has no critical
// extension we do not understand, and is signed by a certificate that
// may sign CRLs and is itself valid. A delta CRL counts only beside its
// complete CRL. The certificate is unrevoked when the CRLs that count
// together cover every reason and none lists it.
#pragma once

#include <vector>

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// A certificate trusted to sign, with the DSA parameters its key inherits
// (null for none).
struct T_TRUSTED_KEY {
  const asn1::Certificate* cert;
  const asn1::Any* inherited;
};

// What a revocation check may draw on.
struct T_REVOCATION_SOURCES {
  std::vector<const asn1::CertificateList*> crls;
  // The path above the certificate and the trust anchor: already valid.
  std::vector<T_TRUSTED_KEY> trusted;
  // Certificates handed in beside the path (CRL issuers, the other keys of
  // a CA): used only once they validate up to a trusted certificate.
  std::vector<const asn1::Certificate*> others;
  // False with the path-validation option off: no signature is checked.
  bool verifySignatures = true;
};

// 0 when the certificate is not revoked; the reason's code (by isCa, see
// revocation.h) when it is, with the revocation time set; when its status
// cannot be told: 50027 the only CRLs there were are out of date, 50050
// they hold critical extensions we do not understand, 50009 no CRL of its
// issuer (or none whose signature verifies), 50029 none that covers it.
int TI_CertStatusByCrls(T_VERIFY_CONTEXT* vctx, const T_REVOCATION_SOURCES& sources,
                        const asn1::Certificate& cert, bool isCa);

// Whether a certificate's keyUsage (when it has one) allows the bit.
bool TI_KeyUsageAllows(const asn1::Certificate& cert, unsigned bit);
