// PKCS#7 signed-and-enveloped data: the content signed with the sender's
// key and encrypted for one or several recipient certificates, the
// signature itself encrypted under the same content-encryption key, IV
// and cipher. Every message draws a new key and IV, which then become the
// session key.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "services/cms/named_cert.h"
#include "services/cms/signed_data.h"

// Opens the sender's password-protected key and signs with the algorithm
// its key and the context's digest code give. The CA certificates (a DER
// SEQUENCE OF Certificate) are needed when the certificate path is to be
// included. 0; 60000; 60001; 10000; the key opener's codes; 50002; 60004;
// 60014; 60002; the builder's codes. Stored.
int T_GenSignedAndEnvelopedData(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encryptedKey,
                                const CSSM_DATA* senderCert, const CSSM_DATA* caCerts,
                                const T_NAMED_CERT_ENTRY* recipients, const CSSM_DATA* content,
                                CSSM_DATA* out);

// The builder: version 1; one key-transport entry (version 1) per
// recipient certificate in list order; the digest identifier (MD5, SHA-1
// or HAS-160 only); the content encrypted with the content cipher option
// under a new key and IV, its content type that of signed-and-enveloped
// data; the certificates by the inclusion option; one SignerInfo whose
// signature (T_SignData over the content) is encrypted like the content.
// 0; 60000; 60001; 10000; 30002, 30004; 60004; 50002; 30029 a recipient
// key that does not take the transport; T_SignData's codes; 30032; 10001;
// 20006. Stored.
int TI_EncodeSignedAndEnvelopedData(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* privateKey,
                                    const T_CMS_CERT_SET* set, const CSSM_DATA* publicKey,
                                    int pkAlg, int hashAlg, int curve, const CSSM_DATA* params,
                                    const T_NAMED_CERT_ENTRY* recipients, const CSSM_DATA* content,
                                    CSSM_DATA* out);

// Opens a message for the recipient certificate with its encrypted key and
// verifies the first signer, whose certificate comes from the message, or
// is the one given when the message carries none. Any inner content type
// is accepted. On success the content goes to *out and the message's key
// and IV become the session key. 0; 60000; 60001; 10000; 60012; 60013;
// 10002; the key opener's codes; 50002; 60028; 60004; 30031; 30033; 60015;
// 60016; 50024; the signature check's codes. Stored.
int T_VerifySignedAndEnvelopedData(T_CONTEXT* ctx, const CSSM_DATA* message, const char* password,
                                   const CSSM_DATA* encryptedKey, const CSSM_DATA* recipientCert,
                                   const CSSM_DATA* senderCert, CSSM_DATA* out);
