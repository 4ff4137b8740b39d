// Whether a decoded certificate trust list names a chain's top certificate.
#pragma once

#include "env/cssm_data.h"
#include "foundation/asn1/trust_list.h"

struct T_VERIFY_CONTEXT;

// 0 when the list is a version 1 list, current, with a sequence number,
// for the usage 1.2.410.200004.8.1.1.1, and one of its trusted subjects is
// the digest of the encoded top certificate (equal length and bytes).
// 50040 a list unfit in form; 50041 outside its dates; 60004 a digest the
// toolkit does not know; 50049 the certificate is not listed; stored.
int TI_CheckCtl(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* topCert,
                const asn1::CertificateTrustList* ctl);
