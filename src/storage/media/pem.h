// PEM armour of the registry store: Base64 of an item's bytes, wrapped at
// 64 characters, between "-----BEGIN <label>-----" and "-----END
// <label>-----" lines.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

// Armour types and their labels.
inline constexpr int T_PEM_CERTIFICATE = 1;  // "CERTIFICATE"
inline constexpr int T_PEM_PRIVATE_KEY = 2;  // "RSA PRIVATE KEY" (content: encrypted PKCS#8)
inline constexpr int T_PEM_CRL = 3;          // "X509 CRL"
inline constexpr int T_PEM_PKCS7 = 4;        // "PKCS7"
inline constexpr int T_PEM_BARE = 5;         // any other type: the body without marker lines

// The armoured text of in as a new text: first line, "\n", body, "\n", last
// line, the body's Base64 in lines of 64 characters, no empty line and no
// line break at the end. 0; 20007 empty input; 20009 Base64 gives nothing;
// 20006. Stored.
int T_PemEncode(T_CONTEXT* ctx, int type, const CSSM_DATA* in, char** text);

// The bytes of an armoured text in a new block. Lines are split at "|"
// when the text holds one, else at CR and LF; empty lines, marker lines
// and any text before the Base64 on a BEGIN line are dropped, so bare
// Base64 and armour with an empty line before its END line decode too. 0; 20007 empty input; 20010
// nothing to decode; 20006; out is left untouched on failure. Stored.
int T_PemDecode(T_CONTEXT* ctx, const CSSM_DATA* text, CSSM_DATA* out);
