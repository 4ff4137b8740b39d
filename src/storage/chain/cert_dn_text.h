// The subject and issuer names of a decoded certificate as DN texts, for
// the root-CA store and the readers of CA-certificate bundles.
#pragma once

#include "foundation/asn1/x509_certificate.h"

struct T_CERTMGR_CONTEXT;

// The name as DN text in a new T_Alloc block (*out, T_Free). 0; 10006 the
// name does not convert; 20006; 70000 without a context or for a null
// certificate or output. Stored.
int TI_SubjectDNTextOf(T_CERTMGR_CONTEXT* cm, const asn1::Certificate* cert, char** out);
int TI_IssuerDNTextOf(T_CERTMGR_CONTEXT* cm, const asn1::Certificate* cert, char** out);
