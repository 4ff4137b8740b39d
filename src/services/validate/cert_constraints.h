// The constraint checks of one certificate on a path: basicConstraints and
// extended key usage against key usage (name constraints are in
// name_constraints.h).
#pragma once

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// keyUsage bits by name.
enum T_KEY_USAGE_BIT : unsigned {
  T_KU_DIGITAL_SIGNATURE = 0,
  T_KU_NON_REPUDIATION = 1,
  T_KU_KEY_ENCIPHERMENT = 2,
  T_KU_DATA_ENCIPHERMENT = 3,
  T_KU_KEY_AGREEMENT = 4,
  T_KU_KEY_CERT_SIGN = 5,
  T_KU_CRL_SIGN = 6,
};

// *isCa and the context's CA-certificate word: 1 when basicConstraints has
// cA TRUE, else 0 (also without the extension). 0, or 10002 when the
// extension does not decode (then *isCa is 0).
int TI_IsCaCert(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int* isCa);

// basicConstraints of a CA on the path: 50016 without cA; a
// pathLenConstraint below the maximum path length lowers it. 0; 10002.
int TI_ProcessBasicConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext);

// 1 when one of the extKeyUsage purposes is consistent with the keyUsage
// bits (unknown purposes are skipped), 0 when none is, -1 when either
// extension does not decode.
int TI_CheckEkuKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Extension* eku,
                        const asn1::Extension* keyUsage);
