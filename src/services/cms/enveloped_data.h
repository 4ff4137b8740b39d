// CMS enveloped data: content encrypted under the session key (a
// symmetric key and IV kept in the verification context), the key
// transported to one or several recipient certificates; and the opening
// of such a message with a recipient's password-protected private key.
//
// The session key is reused on purpose: an enveloping takes the key and
// IV held from the last enveloping, opening or T_SetSessionKey and draws a
// new pair only when none is held, because the encrypted channel to the
// web server sends the key it will use this way. The weakness that comes
// with it: consecutive messages, whoever their recipients, share one key
// and IV, so equal content prefixes show and a recipient of one message
// can read the others.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/cms/named_cert.h"

// The DER message (a ContentInfo unless wrapping is off) in *out: version
// 1, one key-transport entry (version 0) per certificate of the list in
// its order, each naming the certificate's issuer and serial number; the
// content encrypted with the content cipher option in CBC. RSA keys take
// PKCS#1 v1.5, or OAEP with SHA-1 when the OAEP option is on; EC keys the
// toolkit's elliptic-curve encryption. 0; 60000 no context (not stored)
// or verification context; 60001 no list, output or content, or no
// certificate in the list; 10000; 50002 a certificate that does not
// decode; 60004 an unknown key algorithm, or a content cipher that no
// message carries (DES, 3DES, RC2, SEED and NEAT are carried); 30002,
// 30004 no session key could be drawn; 30028 a key that does not take the
// transport; 30032; 10001; 20006. Stored. The session key drawn for a
// failed message stays held.
int T_GenEnvelopedData(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* recipients,
                       const CSSM_DATA* content, CSSM_DATA* out);
// The same with EnvelopedData version 0.
int T_GenMultiEnvelopedData(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* recipients,
                            const CSSM_DATA* content, CSSM_DATA* out);

// Opens a message (a ContentInfo or the bare EnvelopedData) for the
// recipient certificate with its encrypted private key; the content goes
// to *out and the message's key and IV become the session key. RSA keys
// are opened with OAEP when the OAEP option is on, else with PKCS#1 v1.5.
// 0; 60000; 60001 an argument missing or empty; 10000; 60012 another
// content type; 60013; 10002; the codes of T_PBE_DecryptPrivateKey;
// 50002; 60028 no entry for the certificate; 60004; 30031 the key does not
// open; 30033 the content does not decrypt; 20006. Stored.
int T_DecryptEnvelopedData(T_CONTEXT* ctx, const char* password, const CSSM_DATA* encryptedKey,
                           const CSSM_DATA* recipientCert, const CSSM_DATA* message,
                           CSSM_DATA* out);
