// The RSA adapters through which the public-key facade runs PKCS#1 on keys
// held as DER (RSAPublicKey or RSAPrivateKey) in a CSSM_KEY's KeyData. Each
// decodes the key into a record of its own, which it wipes, runs one
// operation and keeps no state. A key that does not decode fails the
// operation.
//
// k is the modulus length in octets; `out` must have room for k octets.
// The adapters with a length word return 0 and report through the word:
// the output length, or -1 for every failure (a key that does not decode or
// cannot do the operation, an input of the wrong size, bad padding); only a
// null length word makes them return -1. An empty input to the public-key
// operations writes nothing and reports 0.
#pragma once

#include <cstdint>

#include "cipher/base/cssm_types.h"

// PKCS#1 v1.5 block type 1 under the private key (the signature primitive)
// of at most k - 11 octets into out, k octets. 0, or -1. The fifth argument
// is not read.
int RSA_PrivateEncrypt(const CSSM_KEY* privateKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                       int32_t* unused);
// Block type 2 decryption of k octets: the message length.
int RSA_PrivateDecrypt(const CSSM_KEY* privateKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                       int32_t* outLen);
// Block type 2 encryption of at most k - 11 octets: k.
int RSA_PublicEncrypt(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                      int32_t* outLen);
// As RSA_PublicEncrypt with block type 1 (FF) padding under the public
// exponent.
int RSA_PublicEncryptType1(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out,
                           int32_t inLen, int32_t* outLen);
// Opens a block type 1 signature of k octets: the length of the data found.
int RSA_PublicDecrypt(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                      int32_t* outLen);
// OAEP of PKCS#1 v2.0 (SHA-1, encoding parameters P): k; the message
// length.
int RSA_OAEPEncrypt(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                    const uint8_t* p, int32_t pLen, int32_t* outLen);
int RSA_OAEPDecrypt(const CSSM_KEY* privateKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                    const uint8_t* p, int32_t pLen, int32_t* outLen);
