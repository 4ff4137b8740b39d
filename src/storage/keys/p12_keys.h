// Keys protected in the PKCS#12 manner: shrouded keys (PKCS#8
// EncryptedPrivateKeyInfo whose key and IV come from the PKCS#12
// derivation) opened, and key files written that way.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"

struct T_VERIFY_CONTEXT;

// The iteration count of what this toolkit writes in the PKCS#12 manner.
inline constexpr int T_P12_ITERATIONS = 2000;

// The plaintext of a shrouded key (normally a DER PrivateKeyInfo) as a new
// block. Schemes: 1.2.410.200004.1.15 and 1.2.410.200004.1.4.2 (SEED),
// pbeWithSHAAnd3-KeyTripleDES-CBC, 1.2.410.100001.1.7 and .1.8 (the GPKI
// library's cipher). 0; 60000 no context; 60001 no password or no key;
// 10002 the key or its PBEParameter does not decode; 60004 another scheme;
// 60006 the derivation failed (an empty salt); 30033 decryption failed or
// the padding is wrong (a wrong password); 20006. Stored.
int TI_P12_DecryptShroudedKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                              const CSSM_DATA* shrouded, CSSM_DATA* plain);

// The privateKey octets of a DER PrivateKeyInfo, decoded in a working
// world of its own. 0; 10000; 10002; 60001; 20006. Stored.
int TI_GetPrivateKeyFromInfo(T_CONTEXT* ctx, const CSSM_DATA* info, CSSM_DATA* key);

// The two above in a row: the privateKey octets of a shrouded key.
int TI_P12_DecryptToPrivateKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                               const CSSM_DATA* shrouded, CSSM_DATA* key);

// TI_P12_DecryptShroudedKey in a working world of its own: the plaintext.
// 60000 without verification context; 10000; else as above.
int T_P12_DecryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* shrouded,
                            CSSM_DATA* out);

// A key file in the PKCS#12 manner: the key bytes as they are, SEED-CBC
// with PKCS#5 padding, key and IV (16 bytes each) derived with IDs 1 and 2
// from 8 random salt bytes and 2000 iterations, under 1.2.410.200004.1.4.2
// (1.2.410.200004.1.15 while the P12 key flag of the media list is 0). R is
// accepted and not written. 0; 60000 no context or certificate-manager
// context; 60001; the random generator's code; 60006; 30032; 10001; 20006.
int TI_P12_EncryptPrivateKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                             const CSSM_DATA* key, const CSSM_DATA* random, CSSM_DATA* out);
