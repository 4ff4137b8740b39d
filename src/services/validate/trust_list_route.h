// Whether the trusted root's certificate trust list names a certificate:
// the way a lone certificate whose issuer could not be found is trusted.
#pragma once

#include "env/cssm_data.h"

struct T_VERIFY_CONTEXT;

// The trust list of the trusted root's directory entry (the trusted-root
// name, its server from the directory-server list), verified as signed by
// the trusted root, must list the certificate. 0; 10002 the list's content
// does not decode; 50049 for every other failure.
int TI_CheckCertByTrustList(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* cert);
