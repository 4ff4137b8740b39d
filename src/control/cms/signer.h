// The signer side of the signing operations: which set signs, the material
// read from its medium, the checks before signing, and the signature.
#pragma once

#include "control/cms/op_support.h"
#include "control/control.h"

// The current set's signing certificate, encrypted key (none for a
// CryptoAPI set or a security token) and the CA certificates kept on the
// medium or built for the signature.
struct AxSignerMaterial {
  AxBuffer cert;
  AxBuffer key;
  AxBuffer caCerts;
  explicit AxSignerMaterial(T_CONTEXT* ctx) : cert(ctx), key(ctx), caCerts(ctx) {}
};

// Makes the set a DN names current for signing. A signature is only ever
// made with the certificate the page named: the current set serves when
// the DN is its DN (a CryptoAPI set also when no DN is given); any other DN
// opens its own set (AxOpenCertset with the password, which prompts when
// needed). 0 or the code, already the last error.
int AxOpenSignerSet(AxControl* c, const char* dn, const char* password);
// The same for the operations that choose with the policy filter when the
// DN is empty (AxSelectCert_Policy); a non-empty DN as above.
int AxOpenSignerSetByPolicy(AxControl* c, const char* dn, const char* password, int flag);

// Reads the current set's signer material. 0 or the storage code.
int AxReadSignerMaterial(AxControl* c, T_CONTEXT* ctx, AxSignerMaterial& m);
// Validates the signing certificate when the configuration asks for it,
// and fetches the CA certificates when the path is to be included and the
// medium held none. 0 or the code.
int AxCheckSigner(AxControl* c, T_CONTEXT* ctx, AxSignerMaterial& m);
// Only the second half of the checks: the CA certificates fetched when the
// path is to be included and the medium held none.
int AxCompleteCaCerts(T_CONTEXT* ctx, AxSignerMaterial& m);
// Signs the content with the current set (DER into out). 0 or the code.
int AxSignWithCurrentSet(AxControl* c, T_CONTEXT* ctx, const AxSignerMaterial& m,
                         const CSSM_DATA& content, CSSM_DATA* out);

// All of it: material, checks, signature. 0 or the code.
int AxSignContent(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& content, CSSM_DATA* out);
