// Whether a certificate names a host: the dNSName entries of its
// subjectAltName or, when it has none, the last common name of its subject.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// 0 when the certificate (DER or Base64 text) names the host. Names compare
// without regard to ASCII case; a name "*.rest" matches one whole left-most
// label of a host that ends in ".rest" (never a numeric address). 50051
// the certificate names another host; 60001 a null or empty host; the
// decoder's 10000 or 50002. Stored.
int T_CertNamesHost(T_CONTEXT* ctx, const CSSM_DATA* certificate, const char* host);
