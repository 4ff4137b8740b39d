// The pieces of a PKCS#12 file: the shrouded key bag's value, the
// localKeyId attribute, the password-based encryption of a SafeContents as
// an EncryptedData, and the check of the file's MAC. Keys, IVs and the MAC
// key come from the PKCS#12 derivation (storage/keys/p12_kdf.h).
//
// Functions take the verification context first and store their code in
// its toolkit context; outputs are new T_Alloc blocks owned by the caller.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/pkcs12.h"

struct T_VERIFY_CONTEXT;

// What this toolkit writes: shrouded keys under pbeWithSHAAnd3-KeyTripleDES-CBC
// with 2000 iterations, contents under pbeWithSHAAnd40BitRC2-CBC with 1024.
inline constexpr int T_P12_KEY_ITERATIONS = 2000;
inline constexpr int T_P12_CONTENTS_ITERATIONS = 1024;

// Result codes of the PKCS#12 layer besides the key protection's.
inline constexpr int T_ERR_P12_ATTRIBUTE = 60009;
inline constexpr int T_ERR_P12_MAC = 60011;
inline constexpr int T_ERR_RANDOM = 30002;
inline constexpr int T_ERR_UNKNOWN_CIPHER = 30008;

// The DER EncryptedPrivateKeyInfo of a key: the PrivateKeyInfo {0, the
// algorithm of the verification context's key (RSA, KCDSA with its kept
// parameters, EC on its named curve), the key octets, attributes randomNum
// R (when R has data) then keyUsage 03 02 00 10}, 3DES-CBC under a random
// 8-byte salt and 2000 iterations. 0; 60000; 60001 no password or key; the
// random generator's code; 60004 an EC key without a curve identifier;
// 30032; 10001; 20006.
int TI_P12_MakeShroudedKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                           const CSSM_DATA* key, const CSSM_DATA* random, CSSM_DATA* out);

// Gives the bag the localKeyId attribute 01 00 00 00 (after any it has).
// 0; 60000; 60009 no bag; 10001; 20006.
int TI_P12_AddLocalKeyId(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, asn1::SafeBag* bag);

// The DER EncryptedData {0, {data, pbeWithSHAAnd40BitRC2-CBC {8 random salt
// bytes, 1024}, RC2-CBC with a 40-bit key}} of a DER SafeContents. 0;
// 60000; 60001 no password or contents; 30002 no salt; 30032; 10001; 20006.
int TI_P12_EncryptSafeContents(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                               const CSSM_DATA* contents, CSSM_DATA* out);

// The plaintext (a DER SafeContents) of a DER EncryptedData under
// pbeWithSHAAnd40BitRC2-CBC or pbeWithSHAAnd3-KeyTripleDES-CBC. 0; 60000;
// 60001; 10002 it or its PBEParameter does not decode, or no content;
// 30008 another algorithm; 60006; 30033 (a wrong password); 20006.
int TI_P12_DecryptSafeContents(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                               const CSSM_DATA* encryptedData, CSSM_DATA* out);

// Checks the PFX's macData against the authenticated-safe octets: HMAC-SHA1
// under 20 bytes of derivation ID 3 from the password, the salt and the
// count (absent: 1). 0 when it matches; 60011 when it does not; 60004 a MAC
// other than SHA-1 with a 20-byte digest (another product's MAC is not a
// wrong password); 10002 a count out of range (negative or above
// tk::keys::kMaxStoredIterations); 60001 no password or no macData; 60000;
// -1 memory (20006 stored). Stored.
int TI_P12_VerifyMac(T_VERIFY_CONTEXT* vctx, const asn1::PFX* pfx, const CSSM_DATA* authSafe,
                     const CSSM_DATA* password);

// Wipe and empty a built list of bags (their values may hold keys), and a
// list of certificates. A null list does nothing.
void TI_P12_FreeSafeBags(T_VERIFY_CONTEXT* vctx, asn1::SafeContents* bags);
void TI_P12_FreeCertList(T_VERIFY_CONTEXT* vctx, asn1::PCaPubs* certs);
