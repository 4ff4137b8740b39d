// One step of basic path validation: a certificate of the chain against
// its issuer, with an issuer or CRL searched again in the directory when
// the chain's does not verify.
#pragma once

#include <optional>

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// Runs TI_CheckPathCert for the certificate. When the issuer's key does not
// verify the certificate, the issuer's directory entry is searched for one
// that does (50049 when noRefetch is set and one was found; the step goes
// on without issuer, and fails with 50008, when none does). When the CRL's
// signature fails, the CRLs of the distribution point's entry are searched
// for one that verifies (the step goes on without CRL when none does; 50009
// when no entry or server can be had). What was found again is handed out
// on success.
int TI_ValidatePathStep(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                        const asn1::Certificate* issuer, int index,
                        const asn1::CertificateList* crl, bool crlIsArl, bool noRefetch,
                        std::optional<asn1::Certificate>* newIssuer,
                        std::optional<asn1::CertificateList>* newCrl);

// The CA certificate of the issuer's directory entry (the distribution
// point's host, else the directory-server list's) whose key verifies cert,
// searched with the access mode and identity given. *noPlace tells that no
// directory could be named.
std::optional<asn1::Certificate> TI_SearchIssuerInDirectory(T_VERIFY_CONTEXT* vctx,
                                                            const asn1::Certificate& cert,
                                                            int mode, const char* bindDn,
                                                            const char* password, bool* noPlace);
