// The key exchange with the web server over HTTP: step 1 fetches the
// server's certificate and cipher, step 2 sends the session key wrapped
// with RSA v1.5 and the key-confirmation value. Only an exchange that
// completed changes anything: the object's channel fields and keys. The
// key stays the object's: no record outside it holds the key.
#pragma once

#include "control/control.h"
#include "env/context.h"
#include "env/cssm_data.h"

// Step 1: GET "<url>?TRAVO_KEX_REQ=1", the answer parsed into the object.
// 0; 1 for an empty URL, no answer (after one retry) or a status other
// than 200.
int AxKexRequestCert(AxControl* c, const char* url);
// Step 2: GET "<url>?TRAVO_KEX_REQ=2&ALGO=..&ENCKEY=..&CHECKSUM=.." with
// the values already URL-encoded. 0 or 1 as step 1; its answer is not used.
int AxKexSendKey(AxControl* c, const char* url, const char* encKey, const char* checksum);

// The whole exchange, under SEED or NEAT only. 0 when both steps went
// through, the key then the object's channel key (for this URL) and its
// session key; 1 otherwise, the last error set for a certificate, key or
// encoding failure, with the object's fields as they were.
int AxGenSecureChannel(AxControl* c, const char* url);

// Replaces one of the object's key texts (null: empty), wiping the old one;
// cut to fit.
void AxSetObjectKey(char (&field)[AX_KEY_TEXT_SIZE], const char* text);

// The check of the server's certificate before the key goes to it, apart
// from the host match: T_ValidateCert by default (tests put their own).
using AxServerCertValidator = int (*)(T_CONTEXT* ctx, const CSSM_DATA* cert, int usage);
void AxSetServerCertValidator(AxServerCertValidator validator);
