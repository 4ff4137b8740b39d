// PKCS#12 files (".pfx") between this toolkit and other software. The
// writer puts the key, shrouded under triple DES, in plain data and the
// certificates in contents encrypted with 40-bit RC2, the form the peers of
// these files read, and an HMAC-SHA1 MAC over them, so that a changed file
// is refused before any key is decrypted. The readers take files of other
// products too (MAC with SHA-1, contents under RC2-40 or triple DES, keys
// shrouded or plain in encrypted contents), match each certificate to its
// key by localKeyId or public key, and record the key's algorithm in the
// verification context as opening a stored key does.
//
// Outputs are new T_Alloc blocks owned by the caller, filled only when the
// whole file was read; outputs the file does not fill are left untouched;
// any output may be null. CA certificates travel as a DER PCaPubs.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// The PFX of a key (privateKey octets, under the verification context's key
// algorithm), its R (may be null), the user's certificate and the CA
// certificates (may be empty), both encryptions under the password. 0;
// 60000 no context or verification context; 60001 no password, key or
// certificate; 10000; 10002 CA certificates that do not decode; the codes
// of the bags and contents (TI_P12_MakeShroudedKey,
// TI_P12_EncryptSafeContents); the random generator's code or 60006 for
// the MAC; 10001; 20006. Stored.
int T_MakePkcs12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* key,
                 const CSSM_DATA* random, const CSSM_DATA* certificate, const CSSM_DATA* caCerts,
                 CSSM_DATA* out);

// One key set: the last key of the file, its R, its certificate, and every
// other certificate as the CA certificates. 0; 60000; 60001 no password or
// an empty file; 10000; 10002 a structure that does not decode; 60011 the
// MAC does not match; 60004 a MAC other than HMAC-SHA1, or a key shrouded
// by an unknown scheme; 30008 contents under an unknown algorithm; 30033
// a wrong password (without MAC); 10006 a certificate in plain contents
// whose subject has no DN text; -1 a content, bag or certificate type
// that is not known; 10001; 20006. Stored.
int T_ReadPkcs12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx, CSSM_DATA* key,
                 CSSM_DATA* random, CSSM_DATA* certificate, CSSM_DATA* caCerts);

// Up to two key sets (signing and key management) in the order of their
// keys; certificate 2 is filled only when the file has a second key. Codes
// as T_ReadPkcs12.
int T_ParsePkcs12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* pfx, CSSM_DATA* key1,
                  CSSM_DATA* random1, CSSM_DATA* certificate1, CSSM_DATA* key2, CSSM_DATA* random2,
                  CSSM_DATA* certificate2, CSSM_DATA* caCerts);
