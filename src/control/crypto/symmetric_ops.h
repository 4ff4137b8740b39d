// Symmetric key generation, encryption and decryption by cipher name, the
// key held as a text: Base64 of the key bytes followed by the IV bytes.
#pragma once

#include "control/control.h"
#include "env/context.h"
#include "env/cssm_data.h"

// A fresh key and IV for the cipher, kept as the toolkit's session key (and
// the cipher as the content cipher), as Base64 text (a T_Alloc block).
// Null: -2 no context, 30008 unknown name, the generator's code, 20009,
// 20006 (the object's last error). The worker's session-key rules are
// AxGenSymmetricKey's.
char* AxNewSymmetricKey(AxControl* c, const char* cipherName);

// Base64 of the data text's bytes encrypted (CBC, PKCS#5 padding) under the
// key text, or without one under the session key and its cipher. Key text
// Base64 when keyIsBase64, else its first 32 characters are the material.
// Null: -2; 30008; 20010 key or data not Base64; 110001 a key text too
// short for the cipher; 30034 no session key; 30032 / 30033; 20009; 20006.
char* AxSymmEncrypt(AxControl* c, const char* cipherName, const char* key, const char* data,
                    int keyIsBase64);
// The plaintext of the Base64 ciphertext, followed by a zero byte.
char* AxSymmDecrypt(AxControl* c, const char* cipherName, const char* key, const char* data,
                    int keyIsBase64);

// The byte-level road under both, for the file methods: 0 and *out (a new
// block), or the code (stored in the context only). A given iv takes the
// place of the key text's.
int AxSymmetricCrypt(T_CONTEXT* ctx, bool encrypt, const char* cipherName, const char* key,
                     int keyIsBase64, const CSSM_DATA* in, CSSM_DATA* out,
                     const CSSM_DATA* iv = nullptr);
