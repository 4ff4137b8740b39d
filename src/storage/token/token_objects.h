// A certificate set on the bound PKCS#11 token: the certificate, the RSA
// public and private keys, written, found, read and removed as this
// system's objects ("SignCert", "KmCert", "SignPub", "SignPri.Key",
// "EncPri.Key"; subject the DER Name of the user folder's DN text; id the
// certificate's subject key identifier).
//
// Items: 1 signing key, 2 key-management key, 3 signing certificate, 4
// key-management certificate. A token object (the record's) is the id
// itself up to 30 bytes, else its hex text. Every call but the certificate
// read logs in first, for the item's use, and returns the login's code
// when it fails (CKR_PIN_INCORRECT, CKR_PIN_LEN_RANGE, CKR_PIN_LOCKED or
// -1). 40000 without a context; -1 when the token refuses a call.
#pragma once

#include "cipher/base/cssm_types.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/config/cm_context.h"

// Creates the certificate object of item 3 or 4 (else 40003) from cert
// (DER or Base64 text; 50002 when it does not decode). Its subject key
// identifier becomes the object's id and is written into *tokenObject (a
// new T_Alloc block replacing the one it held): -1 when the certificate
// has none, 10002 when it does not decode. -1 for a DN that names nothing.
int TI_WritePkcs11CertObject(T_CERTMGR_CONTEXT* cm, int item, const char* pin, const char* dn,
                             CSSM_DATA* tokenObject, const CSSM_DATA* cert);
// The "SignPub" object of the certificate's RSA key for item 3 or 4, with
// the set's id. -1 for an empty token object or a key that is not RSA;
// 50002 for an undecodable certificate.
int TI_WritePkcs11PublicKeyObject(T_CERTMGR_CONTEXT* cm, int item, const char* pin,
                                  const char* dn, const CSSM_DATA* tokenObject,
                                  const CSSM_DATA* cert);
// The private-key object of item 1 or 2 (else 40003) from the opened RSA
// key (its KeyData the PKCS#1 RSAPrivateKey); the components are wiped
// after use. -1 for an unparsable DN, an empty token object or a key that
// does not decode; 10002 when the Name does not encode.
int TI_WritePkcs11PrivateKeyObject(T_CERTMGR_CONTEXT* cm, int item, const char* pin,
                                   const char* dn, const CSSM_DATA* tokenObject,
                                   const CSSM_KEY* key);

// 0 when the private key of item 1 or 2 is on the token. The key stays
// there: out is not written.
int TI_FindPkcs11PrivateKey(T_CONTEXT* ctx, int item, const char* pin, const char* dn,
                            const CSSM_DATA* tokenObject, CSSM_DATA* out);
// The DER of the set's certificate (public, read without login) into out
// (a new block; out->Data must be null).
int TI_ReadPkcs11CertObject(T_CONTEXT* ctx, int item, const char* pin, const char* dn,
                            const CSSM_DATA* tokenObject, CSSM_DATA* out);

// The deleters remove this system's object of the item with that subject,
// and of the set with that id when tokenObject is given (null or empty:
// the first with the label and subject). 0; -1 when there is none or the
// token refuses.
int TI_DeletePkcs11CertObject(T_CONTEXT* ctx, int item, const char* pin, const char* dn,
                              const CSSM_DATA* tokenObject);
int TI_DeletePkcs11PrivateKeyObject(T_CONTEXT* ctx, int item, const char* pin, const char* dn,
                                    const CSSM_DATA* tokenObject);
// The "SignPub" object of the set: the id is required (both certificates'
// public keys share the label), -1 without it.
int TI_DeletePkcs11PublicKeyObject(T_CONTEXT* ctx, int item, const char* pin,
                                   const CSSM_DATA* tokenObject);
