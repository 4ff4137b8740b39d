// Signed data whose signer's key is on a PKCS#11 token: the token signs the
// DER DigestInfo of the content with CKM_RSA_PKCS and the message is built
// as on the software road; and the verification that asks the token when
// the software check fails.
//
// Signing uses the process-wide token binding and releases it after every
// signature (the session closed, the module unloaded); a later signature
// binds the chosen driver's module again.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/facade/signed_data_services.h"

struct T_VERIFY_CONTEXT;

// The PKCS#11 road of T_GenSignedData: the token's signature (one retry
// after a failure) in the message of the verification context's options.
// 0; 60000; 60001 no set, content or token object; 10000; the signer's
// codes; the builder's (60004, 10006, 10001, 20006). Stored.
int TI_EncodeSignedDataByToken(T_VERIFY_CONTEXT* vctx, const char* signerDn, const char* pin,
                               const CSSM_DATA* tokenObject, T_CMS_CERT_SET* set,
                               const CSSM_DATA* publicKey, int pkAlg, int hashAlg, int curve,
                               const CSSM_DATA* params, const CSSM_DATA* content, CSSM_DATA* out);

// The DER DigestInfo of content under the digest of signature code pkAlg
// (0 MD2, 1 MD5, 5, 6 and 16 HAS-160, 8 and 11 SHA-256, 9 SHA-384, 10
// SHA-512, any other SHA-1) into *out, a new block. 0; 60003 MD2, which has
// no identifier here; 60006 the digest fails; 10001; 20006. Not stored.
int TI_MakeDigestInfo(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pkAlg, const CSSM_DATA* content,
                      CSSM_DATA* out);

// The token's signature over the content's DigestInfo into *signature (a
// new block, its length in bytes). 60001 no token object or content;
// 10000; TI_MakeDigestInfo's codes; TI_SignPkcs11ByDN's.
int TI_SignDigestInfoByToken(T_CONTEXT* ctx, int pkAlg, const char* signerDn, const char* pin,
                             const CSSM_DATA* tokenObject, const CSSM_DATA* publicKey,
                             const CSSM_DATA* content, CSSM_DATA* signature);

// Logs in on the bound token (bound again from the chosen driver when an
// earlier signature released it) and signs digestInfo with the signing key
// of the DN ("SignPri.Key" with that subject, and the set's id when the
// token object gives one). The signature is a new block whose Length is in
// bits, as T_SignPkcs11 gives it. The binding is released at the end,
// whatever happened. 40000; the login's codes; -1 an unparsable DN, no key
// or a refused signature; 10002 the Name does not encode.
int TI_SignPkcs11ByDN(T_CONTEXT* ctx, const char* pin, const char* signerDn,
                      const CSSM_DATA* tokenObject, const CSSM_DATA* digestInfo,
                      CSSM_DATA* signature);

// T_VerifySignedData, and when its signature check fails the token's: 0
// when either accepts the signature, else the software check's code.
int T_VerifySignedDataByToken(T_CONTEXT* ctx, const char* pin, const char* signerDn,
                              const CSSM_DATA* message, const CSSM_DATA* detachedContent,
                              const CSSM_DATA* signerCert);
// The token's check of signature over data signed with digest hashAlg
// (T_HASH_ALG): the DigestInfo of data against the public key of the DN's
// signing certificate. 0 or the failure's code.
int TI_VerifyByToken(T_CONTEXT* ctx, const char* pin, const char* signerDn, int hashAlg,
                     const CSSM_DATA* data, const CSSM_DATA* signature);
// Binds the first configured driver's module (or uses the bound token) on
// a session of its own, logs in, and verifies signature over digestInfo
// with the "SignPub" key whose id is that of the DN's "SignCert"
// certificate. 0; 40000; -1 the binding fails or the token rejects; the
// login's codes; 10002.
int TI_VerifyPkcs11ByDN(T_CONTEXT* ctx, const char* pin, const char* signerDn,
                        const CSSM_DATA* digestInfo, const CSSM_DATA* signature);
