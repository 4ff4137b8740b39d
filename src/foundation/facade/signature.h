// The signature facade: signing and verifying a byte string by the
// toolkit's T_PK_ALGORITHM code (pk_algorithm.h), the CryptoAPI variants,
// a certificate's public key, and a signed message made for a certificate
// through the CMS encoder of the certificate services.
//
// RSA signatures are PKCS#1 v1.5 over a DER DigestInfo {digest OID, NULL,
// digest}; KCDSA and elliptic-curve signatures go to the public-key facade.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/facade/pk_algorithm.h"

// Digest by code: 0 MD2, 1 MD5, 6 HAS-160, 8 SHA-256, 9 SHA-384, 10
// SHA-512, any other RSA code SHA-1; 4, 5, 11 KCDSA with the domain
// parameters; 15, 16 ECDSA and EC-KCDSA on the curve, `extra` being the
// signer's public key for EC-KCDSA (may be null). The signature is a new
// block. 0; 60000 null context (not stored); 60001 missing key or data;
// 10000 no working world; 60003 code 0 (MD2 has no DigestInfo here); 60004
// code 3; 60006 digest failure; 10001 the DigestInfo does not encode
// (detail text); 30030 RSA failure; 80015 KCDSA or EC failure; 20006.
int T_SignData(T_CONTEXT* ctx, int pkAlg, int curve, const CSSM_DATA* params,
               const CSSM_DATA* privateKey, const CSSM_DATA* extra, const CSSM_DATA* data,
               CSSM_DATA* signature);

// 0 when valid. RSA: the opened block must be exactly the DER DigestInfo
// of the data under the code's digest (as T_SignData chooses it; MD2 and
// MD5 are still accepted here). KCDSA parameters as TI_KCDSA_Verify takes
// them (an empty buffer receives the built-in set). 60000; 60001 missing
// key, data or signature; 10000; 60004; 60006; 30029 the block does not
// open; 10002 the block is no DigestInfo (detail text); 50024 another
// digest or digest algorithm; 80014 KCDSA or EC signature not valid.
int T_VerifyData(T_CONTEXT* ctx, int pkAlg, int curve, CSSM_DATA* params,
                 const CSSM_DATA* publicKey, const CSSM_DATA* data, const CSSM_DATA* signature);

// SHA-1 RSA signature by the signature key of the smart-card provider
// "Fujitsu Smart Card CSP v2.0", returned big-endian. Only code 2 (else
// 60004, before any provider is opened). 0; 60000; 60001; 40020 the
// provider or its key cannot be opened (always where there is no
// CryptoAPI); 60006; 30030; 20006.
int T_SignDataWithCSP(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* data, CSSM_DATA* signature);

// The fallback check of a SHA-1 RSA signature stored least significant
// byte first, through the system's default RSA provider, the DER
// RSAPublicKey imported. Only code 2 (else 60004). 0 valid; 60000; 60001;
// 40020 no provider (always where there is no CryptoAPI) or the key does
// not import; 60006; 30029 not valid.
int T_VerifyDataWithCSP(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* publicKey,
                        const CSSM_DATA* data, const CSSM_DATA* signature);

// The octets of the subjectPublicKey BIT STRING of a certificate (DER or
// Base64 text) in a new block. 0; 60000; 60001; 10000; 50002; 20006.
int T_GetCertPublicKey(T_CONTEXT* ctx, const CSSM_DATA* certificate, CSSM_DATA* out);
