// Password-protected private keys: every private key on a medium is a DER
// EncryptedPrivateKeyInfo (PKCS#8) whose plaintext is a PrivateKeyInfo
// carrying the owner's VID random value R as its randomNum attribute.
// Opening a key records its algorithm in the verification context, where
// signing, CMS and CMP read it; the P12 and GPKI key flags of the media
// list's first node say how the last key was protected, so that it is
// written back the same way.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// Opens a key with a NUL-terminated password: key receives the privateKey
// octets (for EC keys the IETFECPrivateKey encoding, as stored) and, when
// random is given and the key carries R as its first attribute, R. Both
// are new blocks. 0; 60000 no context, verification or certificate-manager
// context; 60001 no encrypted key, password or key output; 10000; 90031
// not an EncryptedPrivateKeyInfo; 60004 an unknown scheme (a PBES2 prf or
// encryption scheme included), or a GPKI key without the library; 10002
// parameters or plaintext that do not decode; 60006 the derivation failed;
// 60008 a wrong password (or a refused GPKI or PKCS#12-manner key); 20006.
// Stored.
int T_PBE_DecryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encryptedKey,
                            CSSM_DATA* key, CSSM_DATA* random);

// Protects key octets under a protection code (T_PBE_ALG: 7, 8, 16 and 23,
// or 19 and 21 through the GPKI library), with R (may be null) as the
// randomNum attribute. After a key opened in the PKCS#12 manner, or by the
// GPKI library, the key goes the same way whatever the code. The output
// is a new block. 0; 60000; 10000; 60004 a code that is not written (2, 5,
// 25 and unknown ones), an EC key on a curve without identifier, or no
// GPKI library; 60001 no password or key octets; 60007 encryption failed;
// 10001; 20006. Stored.
int T_PBE_EncryptPrivateKey(T_CONTEXT* ctx, int pbeAlg, const char* password,
                            const CSSM_DATA* random, const CSSM_DATA* key, CSSM_DATA* out);

// Sets the private-key algorithm code and the curve code of the
// verification context, each only when the value given is above 0. 0;
// 60000 without verification context (not stored without context).
int T_SetPrivateKeyAlgorithm(T_CONTEXT* ctx, int keyAlgorithm, int curve);
