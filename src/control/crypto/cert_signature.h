// The signature a certificate's key makes for a bare signature value: the
// digest of the certificate's own signature algorithm, with the key's
// algorithm. Signing and checking take it from the same certificate, so
// the two ends agree, and a signature of another product over the digest
// that the certificate names verifies.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// The signature code (T_PK_ALGORITHM), the curve of an EC key and the
// domain parameters of a KCDSA key (a new block, when the certificate
// carries them). The certificate's signature algorithm is taken as it is
// when it is one of the key's family (RSA with SHA-256 for an RSA key);
// else its digest goes with the key's algorithm (an RSA key under a KCDSA
// issuer signs with RSA and SHA-1, the digest that KCDSA code names for
// RSA; an EC key signs with ECDSA). A signature algorithm outside the
// tables gives the key's default.
// 0, or the codes of T_GetCertAlgorithm.
int AxCertSignatureCode(T_CONTEXT* ctx, const CSSM_DATA& cert, int* pkAlg, int* curve,
                        CSSM_DATA* params);
