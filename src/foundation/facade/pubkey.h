// The public-key facade: key pairs, RSA, KCDSA and elliptic-curve
// operations on keys held as DER (or raw octets) in CSSM_DATA buffers, by
// the toolkit's T_PK_ALGORITHM codes (pk_algorithm.h).
//
// Key forms:
//   RSA        PKCS#1 RSAPublicKey / RSAPrivateKey
//   ECDSA, EC-KCDSA  private: a DER INTEGER; public: 04 || X || Y
//   KCDSA      public: INTEGER y or SEQUENCE {y, p, q, g}; private: INTEGER x
//              or SEQUENCE {x, p, q, g}; domain parameters SEQUENCE {p, q, g}
//
// Every result is a new toolkit block (T_Alloc) that the caller frees;
// outputs are emptied first and stay empty on failure. A null toolkit
// context gives -1, not stored; every other result is stored in it.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/facade/pk_algorithm.h"

// ---- Key pairs

// Codes 0, 1, 2, 8: an RSA key pair of 512, 1024 or 2048 bits, e = 65537
// (TI_RSA_GenerateKeyPair). 15, 16: an ECDSA or EC-KCDSA key pair on the
// curve given as the size. 4, 5, 11: a KCDSA key pair on the built-in
// domain parameters, which go to *params (the other codes leave it
// empty). Any other code: -1 (stored), nothing generated.
int T_GenerateKeyPair(T_CONTEXT* ctx, int pkAlg, int sizeOrCurve, CSSM_DATA* publicKey,
                      CSSM_DATA* privateKey, CSSM_DATA* params);
// As T_GenerateKeyPair, except that the KCDSA codes generate fresh domain
// parameters (1024/160 for a size below 256, else 2048/256) and the keys
// carry them: public SEQUENCE {y, p, q, g}, private SEQUENCE {0, p, q, g,
// y, x}; *params stays empty.
int T_GenerateKeyPairWithNewParams(T_CONTEXT* ctx, int pkAlg, int sizeOrCurve, CSSM_DATA* publicKey,
                                   CSSM_DATA* privateKey, CSSM_DATA* params);

// Through the service layer's key-pair generation. 0; 20006; 30000 no
// session marker or a null output; 30001 no key-generation context; 30003
// the generation failed, also for a size other than 512, 1024 and 2048.
int TI_RSA_GenerateKeyPair(T_CONTEXT* ctx, int bits, CSSM_DATA* publicKey, CSSM_DATA* privateKey);
// Code 15 ECDSA, 16 EC-KCDSA. 0; 20006; 30000 a null output; 30003 an
// unknown curve or code, or the generation failed.
int TI_EC_GenerateKeyPair(T_CONTEXT* ctx, int pkAlg, int curve, CSSM_DATA* publicKey,
                          CSSM_DATA* privateKey);
// The built-in 1024/160 domain parameters for a size below 2048, else
// 2048/256: public INTEGER y, private INTEGER x, parameters
// SEQUENCE {p, q, g}. 0; 20006; 30000 a null output; 30003.
int TI_KCDSA_GenerateKeyPairWithParams(T_CONTEXT* ctx, int size, CSSM_DATA* publicKey,
                                       CSSM_DATA* privateKey, CSSM_DATA* params);

// ---- RSA (PKCS#1 v1.5 and OAEP of PKCS#1 v2.0)
//
// The outputs of the encryptions and of the private-key operation are k
// octets, k the modulus length. A missing or empty key or input, or a
// null output, is 20007.

// Block type 1 under the private key: the signature primitive over an
// encoded DigestInfo of at most k - 11 octets. 0; 20007; 20006; 30030.
int TI_RSA_PrivateEncrypt(T_CONTEXT* ctx, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                          CSSM_DATA* out);
// Block type 2 decryption: 0 and the message; 20007; 20006; 30031 when the
// key does not decode or the block is not a valid type 2 block.
int T_RSA_PrivateDecrypt(T_CONTEXT* ctx, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                         CSSM_DATA* out);
// Mode 2: block type 2 with random padding; mode 1: block type 1 under the
// public exponent. 0; 20007; 20006; 30028 (also for another mode).
int T_RSA_PublicEncrypt(T_CONTEXT* ctx, const CSSM_DATA* publicKey, const CSSM_DATA* in,
                        CSSM_DATA* out, int mode);
// Opens a block type 1 signature of k octets: 0 and the block's data;
// 20007; 20006; 30029 when the key does not decode or the block is not
// valid.
int TI_RSA_PublicDecrypt(T_CONTEXT* ctx, const CSSM_DATA* publicKey, const CSSM_DATA* signature,
                         CSSM_DATA* out);
// OAEP with SHA-1 and the encoding parameters P (null or empty: none).
// 0; 20007; 20006; 30028 / 30031.
int T_RSA_OAEPEncrypt(T_CONTEXT* ctx, const CSSM_DATA* publicKey, const CSSM_DATA* in,
                      const CSSM_DATA* encodingParams, CSSM_DATA* out);
int T_RSA_OAEPDecrypt(T_CONTEXT* ctx, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                      const CSSM_DATA* encodingParams, CSSM_DATA* out);

// ---- Signatures of the KCDSA and elliptic-curve families

// Code 15: ECDSA (SHA-1 inside); 16: EC-KCDSA (HAS-160 inside) with the
// signer's public key as extra input when given and not empty. 0 and the
// DER signature; -1 when no signature is made (another code, an unknown
// curve, a key that does not read); 20006.
int TI_EC_Sign(T_CONTEXT* ctx, int pkAlg, int curve, const CSSM_DATA* privateKey,
               const CSSM_DATA* extra, const CSSM_DATA* data, CSSM_DATA* signature);
// 1 when valid; otherwise the verifier's answer (0 invalid, 2 malformed
// signature, negative for an unusable key or curve); -1 for another code
// or a missing argument. Stores 0 for a valid signature, else 80014.
int TI_EC_Verify(T_CONTEXT* ctx, int pkAlg, int curve, const CSSM_DATA* publicKey,
                 const CSSM_DATA* data, const CSSM_DATA* signature);
// Digest by code: 5 HAS-160, 11 SHA-256, any other SHA-1. The domain
// parameters must decode and be consumed exactly (else 20006), then the
// key is read into the same record. 0 and the signature; -1 when no
// signature is made; 20006.
int TI_KCDSA_Sign(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* privateKey, const CSSM_DATA* params,
                  const CSSM_DATA* data, CSSM_DATA* signature);
// 1 when valid, else 0. A parameter buffer that is empty or holds at most
// 2 bytes (a block then freed) receives the built-in 1024/160 parameters
// as a new block, which the caller owns; a null pointer uses them without
// handing them out. 20006 is stored when the parameters do not decode.
int TI_KCDSA_Verify(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* publicKey, CSSM_DATA* params,
                    const CSSM_DATA* data, const CSSM_DATA* signature);

// ---- Elliptic-curve encryption (no integrity: authenticate elsewhere)

// The ephemeral point followed by the masked data. 0; 30000 an empty or
// missing key or input, or a null output; 30028 the encryption failed (a
// key that is not a point of the curve, an unknown curve); 20006.
int T_EC_Encrypt(T_CONTEXT* ctx, int curve, const CSSM_DATA* publicKey, const CSSM_DATA* in,
                 CSSM_DATA* out);
// Its inverse: 0; 30000; 30031 the decryption failed; 20006.
int T_EC_Decrypt(T_CONTEXT* ctx, int curve, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                 CSSM_DATA* out);

// ---- RSA key components, big-endian octets without leading zeros
//
// Each output is a new block holding exactly the component. 0; 30000 a
// key that does not decode or a null argument; 20006.

int T_GetRSAPublicKeyParts(T_CONTEXT* ctx, const uint8_t* der, int length, uint8_t** exponent,
                           int* exponentLength, uint8_t** modulus, int* modulusLength);
// DER RSAPublicKey {n, e} of the two octet strings.
int T_MakeRSAPublicKey(T_CONTEXT* ctx, const uint8_t* exponent, uint16_t exponentLength,
                       const uint8_t* modulus, uint16_t modulusLength, uint8_t** der,
                       int* derLength);
int T_GetRSAPrivateKeyParts(T_CONTEXT* ctx, const CSSM_DATA* der, CSSM_DATA* n, CSSM_DATA* e,
                            CSSM_DATA* d, CSSM_DATA* p, CSSM_DATA* q, CSSM_DATA* dP, CSSM_DATA* dQ,
                            CSSM_DATA* qInv);
