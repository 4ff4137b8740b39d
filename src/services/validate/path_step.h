// One step of basic path validation: a certificate of the chain against
// its issuer, with an issuer or CRL searched again in the directory when
// the chain's does not serve.
#pragma once

#include <optional>

#include "foundation/asn1/x509_certificate.h"
#include "services/validate/path_engine.h"

struct T_VERIFY_CONTEXT;

// What a step found again in the directory.
struct T_REFETCHED {
  std::optional<asn1::Certificate> issuer;   // replaces the issuer's node
  std::optional<asn1::CertificateList> crl;  // joins the node's CRLs
};

// Node `node` of the walk: its signature under the key above it, then
// TI_CheckPathCertAt. When that key does not verify the certificate, the
// issuer's directory entry is searched for one that does: 50049 when
// noRefetch is set and one was found, 50008 when none was; a found issuer
// is handed out with the result 1, and the caller has to validate the path
// again with it (it is not valid before the certificates above it say so).
// When no CRL of the issuer verifies, the CRLs of the distribution point's
// entry are searched for one that does, which serves then and is handed
// out.
int TI_ValidateWalkStep(T_VERIFY_CONTEXT* vctx, const T_PATH_WALK& walk, int node, int kind,
                        int usage, int index, bool noRefetch, T_REFETCHED* found);

// The step for one certificate, its issuer and one CRL, as the chain's
// nodes give them; what was found again is handed out on success (an
// issuer found again ends the step with 0 unchecked below it: the caller
// validates again).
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
                                                            const asn1::Certificate& cert, int mode,
                                                            const char* bindDn,
                                                            const char* password, bool* noPlace);
