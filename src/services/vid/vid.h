// The identity check by VID: an accredited certificate carries, in a
// subjectAltName otherName, the holder's real name and a VID =
// H(H(DER(HashContent {identification number, R}))), R being a random
// value stored with the private key. A service that knows the number
// rebuilds the VID from it and R and compares. The hashed VID (hVID) is
// SHA-1(DER(HashContent)) in Base64, whose VID is {SHA-1, SHA-1(hVID)}.
//
// R travels as Base64 text. Identification numbers and R are never
// logged; the copies made here are wiped. VIDs are compared in length
// first, then byte for byte in constant time.
#pragma once

#include <cstddef>

#include "env/context.h"
#include "env/cssm_data.h"

// The room T_GetRealNameFromCert writes into, its terminating NUL included.
inline constexpr std::size_t T_REAL_NAME_SIZE = 100;

// 0 when the certificate's VID equals the one rebuilt from idn and R with
// the digest of the certificate's signature. 70001 no certificate, R or
// number, or a certificate that does not decode; 20010 R is not Base64;
// 60004 the certificate's algorithms are unknown; 70016 no VID; 70017 the
// VIDs differ; 10000, 10001, 10002; 20006. Stored.
int T_VerifyVid(T_CONTEXT* ctx, const CSSM_DATA* cert, const char* randomBase64, const char* idn);
// The hVID of R and idn as Base64 text in *hvidBase64 (T_Alloc). 70001;
// 20010; 20009; 60006 the digest failed; 10000, 10001; 20006. Stored.
int T_MakeHashedVid(T_CONTEXT* ctx, const char* randomBase64, const char* idn, char** hvidBase64);
// 0 when the certificate's VID is the one of the hVID. 70001; 20010 the
// hVID is not Base64; 70016; 70017; 10000, 10001, 10002; 20006. Stored.
int T_VerifyHashedVid(T_CONTEXT* ctx, const CSSM_DATA* cert, const char* hvidBase64);
// R of a password-protected private key as Base64 text in *randomBase64
// (T_Alloc). 70001 no key or an empty password; 70016 the key holds no R;
// 20009; the codes of T_PBE_DecryptPrivateKey. Stored.
int T_GetVidRandomFromKey(T_CONTEXT* ctx, const CSSM_DATA* encryptedKey, const char* password,
                          char** randomBase64);
// The holder's real name from the identity data, in code page 949, into
// name (room for T_REAL_NAME_SIZE bytes; a longer name is cut at a
// character boundary). 0; 70001 no certificate or buffer; 50002 the
// certificate does not decode; 70017 no identity data; 10000, 10002.
// Stored.
int T_GetRealNameFromCert(T_CONTEXT* ctx, const CSSM_DATA* cert, char* name);
// The DER of the certificate's VID (a new block). 70001 an empty or
// undecodable certificate; 70016 no subjectAltName or no usable VID entry;
// 10002 the subjectAltName or identity data do not decode. Stored.
int TI_GetVidFromCert(T_CONTEXT* ctx, const CSSM_DATA* cert, CSSM_DATA* vid);
