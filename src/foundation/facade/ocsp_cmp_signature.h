// The signature functions of the OCSP client and path validation (given
// the verification context, 50000 when it is missing) and of the CMP
// client (given the certificate-manager context, 80000). Both reach the
// toolkit context through the first field of the context they are given
// and store every result in it. Codes are T_PK_ALGORITHM (pk_algorithm.h),
// read by each family as follows:
//
//   code          OCSP sign   OCSP verify  CMP sign/verify
//   0             RSA MD2: signing 60003, verifying accepted
//   1, 2, 8       RSA MD5, SHA-1, SHA-256
//   4, 5, 11      KCDSA with SHA-1, HAS-160, SHA-256
//   9             KCDSA SHA-1 RSA SHA-384  KCDSA SHA-1
//   10            RSA SHA-1   RSA SHA-512  RSA SHA-1
//   15, 16        ECDSA, EC-KCDSA on the curve
//   any other     RSA SHA-1
//
// RSA signatures are PKCS#1 v1.5 over a DER DigestInfo, verified byte for
// byte against the expected one.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/x509_name.h"
#include "foundation/facade/pk_algorithm.h"

// 0 and the signature (a new block); 50000; 50001 a missing key or data;
// 30030 the elliptic-curve or KCDSA signature failed; the RSA signer's.
int T_OCSP_Sign(T_VERIFY_CONTEXT* vctx, int pkAlg, int curve, const CSSM_DATA* params,
                const CSSM_DATA* privateKey, const CSSM_DATA* extra, const CSSM_DATA* data,
                CSSM_DATA* signature);
// 0; 50000; 50001; 10000; 50044 digest failure; 60003; 10001; 30030; 20006.
int TI_OCSP_RSASign(T_VERIFY_CONTEXT* vctx, int pkAlg, const CSSM_DATA* privateKey,
                    const CSSM_DATA* data, CSSM_DATA* signature);
// 0 valid; 50000; 50001; 30029 elliptic-curve or KCDSA signature not
// valid; the RSA verifier's. KCDSA parameters as TI_KCDSA_Verify takes
// them.
int T_OCSP_VerifySignature(T_VERIFY_CONTEXT* vctx, int pkAlg, int curve, CSSM_DATA* params,
                           const CSSM_DATA* publicKey, const CSSM_DATA* data,
                           const CSSM_DATA* signature);
// 0; 50000; 50001; 10000; 50044; 30029 the block does not open; 10002 no
// DigestInfo (the detail text gets the runtime's text); 50024.
int TI_OCSP_RSAVerify(T_VERIFY_CONTEXT* vctx, int pkAlg, const CSSM_DATA* publicKey,
                      const CSSM_DATA* data, const CSSM_DATA* signature);

// The signature AlgorithmIdentifier of an OCSP request. 1, 2, 8: the RSA
// OID alone; 15: ecdsa-with-SHA1 with the named curve (3, 5 or 7; another
// curve is 60004) as EcpkParameters; 4, 5, 11: the KCDSA OID alone (the
// request carries no domain parameters, so `params` is not read); other
// codes 60004. 0; 50000; 10001 the parameters do not encode (detail
// text); 10000 no world given and none to copy; 20006.
int T_OCSP_MakeSigAlgId(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pkAlg, int curve,
                        const CSSM_DATA* params, asn1::AlgorithmIdentifier* out);
// The same without a parameter buffer.
int T_OCSP_MakeSigAlgIdWithoutParams(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pkAlg,
                                     int curve, asn1::AlgorithmIdentifier* out);

// 0; 80000; 80001 a missing key or data; 30030; the RSA signer's.
int T_CMP_Sign(T_CERTMGR_CONTEXT* cmctx, int pkAlg, int curve, const CSSM_DATA* privateKey,
               const CSSM_DATA* extra, const CSSM_DATA* params, const CSSM_DATA* data,
               CSSM_DATA* signature);
// 0; 80000; 80001; 10000; 80005 digest failure; 60003; 10001; 30030; 20006.
int TI_CMP_RSASign(T_CERTMGR_CONTEXT* cmctx, int pkAlg, const CSSM_DATA* privateKey,
                   const CSSM_DATA* data, CSSM_DATA* signature);
// 0 valid; 80000; 80001; 30029; the RSA verifier's.
int T_CMP_VerifySignature(T_CERTMGR_CONTEXT* cmctx, int pkAlg, int curve, CSSM_DATA* params,
                          const CSSM_DATA* publicKey, const CSSM_DATA* data,
                          const CSSM_DATA* signature);
// 0; 80000; 80001; 10000; 80005; 30029; 10002 (detail text); 50024.
int TI_CMP_RSAVerify(T_CERTMGR_CONTEXT* cmctx, int pkAlg, const CSSM_DATA* publicKey,
                     const CSSM_DATA* data, const CSSM_DATA* signature);
// The OID alone: 1, 2, 8 RSA; 4, 5, 11 KCDSA; 15 ecdsa-with-SHA1; 16
// EC-KCDSA with HAS-160 (kEcKcdsaWithHas160).
// Other codes 60004. The world and the curve are not used. 0; 80000.
int T_CMP_MakeSigAlgId(T_CERTMGR_CONTEXT* cmctx, T_ASN1_WORLD* world, int pkAlg, int curve,
                       asn1::AlgorithmIdentifier* out);
