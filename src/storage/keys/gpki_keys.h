// The GPKI library's calls for government-PKI private keys and
// certificates. Each is one bracket: a session on the toolkit folder, byte
// strings for input and output, the call, and the strings and the session
// released whatever the outcome. Results are copied into T_Alloc blocks.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// The library's algorithm number under which it protects keys.
inline constexpr int T_GPKI_KEY_ALGORITHM = 64;

// The plain DER PrivateKeyInfo of a key only the library can open. 0;
// 60004 the library is not bound; 60008 it refused (a wrong password); 60001
// no input; 20006. Stored.
int TI_GPKI_DecryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encrypted,
                              CSSM_DATA* info);
// The library's encrypted-key encoding of a DER PrivateKeyInfo. 0; 60004;
// 60007 it refused; 60001; 20006. Stored.
int TI_GPKI_EncryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* info,
                              CSSM_DATA* out);
// The same key re-protected under a new password. 0; 60004; 60008 it
// refused; 60001; 20006. Stored.
int TI_GPKI_ChangeKeyPassword(T_CONTEXT* ctx, const CSSM_DATA* encrypted, const char* oldPassword,
                              const char* newPassword, CSSM_DATA* out);
// 0 when the library finds the certificate valid against its CA
// certificate and "gpkiapi.conf" in the toolkit folder. 60001 an empty
// certificate; 50002 the library is not bound; 100000 it refused the
// certificate, its text (or "GPKI ErrCode = 100000") in the context's
// second detail text. Stored.
int TI_GPKI_VerifyCertByIVS(T_CONTEXT* ctx, const CSSM_DATA* cert, const CSSM_DATA* caCert);
