// RSA operations on an RSA_KEY: PKCS#1 v1.5 block types 1 and 2, OAEP of
// PKCS#1 v2.0 (SHA-1, MGF1 with SHA-1, encoding parameters P), and the
// PKCS#1 v2.1 forms (OAEP with a label and a choice of hash, and PSS).
//
// k is the modulus length in octets. The public and private operations
// write exactly k octets; the caller's output buffer must hold k octets.
// The core operations return a length, or -1 for every failure (bad
// arguments, a key that cannot do the operation, an input that does not
// decode). Decryption fails in one way whatever was wrong with the padding,
// after checks that take the same time whatever the decrypted octets were.
// Nothing is printed.
#pragma once

#include <cstdint>

#include "pubkey/common/hash_id.h"
#include "pubkey/rsa/rsa_key.h"

// PKCS#1 v1.5. Encryption and signing take at most k - 11 octets.
// 00 02 PS 00 M under e: PS random nonzero octets from the entropy pool.
int32_t RSA_PublicEncryptBlock2(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key);
// 00 01 FF.. 00 M under e.
int32_t RSA_PublicEncryptBlock1(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key);
// 00 01 FF.. 00 M under d: the signature primitive.
int32_t RSA_PrivateEncryptBlock1(uint8_t* out, const uint8_t* in, int32_t inLen,
                                 const RSA_KEY* key);
// Opens a signature of k octets (a value below n): the data after 00 01,
// at least eight FF and 00.
int32_t RSA_PublicDecryptBlock1(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key);
// Decrypts k octets (a value below n): the message after 00 02, at least
// eight nonzero octets and 00. The first k - 11 octets of out are written
// whatever the outcome (the message, then zeros; all zeros on failure), so
// that neither the message's length nor the padding's fault shows.
// Every private operation is blinded with a fresh random value and its
// result checked with e before it leaves (see rsa_exp.cpp).
int32_t RSA_PrivateDecryptBlock2(uint8_t* out, const uint8_t* in, int32_t inLen,
                                 const RSA_KEY* key);

// MGF1: out = Hash(seed || C) for C = 0, 1, ... (4 octets, big-endian),
// cut to outLen octets. 1, or 0 for a null out or an unknown hash id.
int PK_MGF1(PK_HASH_ID hashId, const uint8_t* seed, int32_t seedLen, uint8_t* out, int32_t outLen);
// MGF1 with SHA-1.
int RSA_MGF1SHA1(const uint8_t* seed, int32_t seedLen, uint8_t* out, int32_t outLen);

// OAEP of PKCS#1 v2.0: EM = maskedSeed (20 octets) || maskedDB, emLen
// octets without a leading zero octet; DB = SHA-1(P) || 00.. || 01 || M.
// The octets between SHA-1(P) and the first 01 after it are not examined,
// as peers of this form rely on. Messages of at most emLen - 41 octets.
// 1, or 0.
int RSA_OAEPEncode(uint8_t* em, const uint8_t* m, int32_t mLen, const uint8_t* p, int32_t pLen,
                   int32_t emLen);
// M (room for emLen - 41 octets) and *mLen from EM.
int RSA_OAEPDecode(uint8_t* m, int32_t* mLen, const uint8_t* em, int32_t emLen, const uint8_t* p,
                   int32_t pLen);
// OAEP encryption of at most k - 42 octets: k, or -1.
int32_t RSA_OAEPEncryptCore(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* p,
                            int32_t pLen, const RSA_KEY* key);
// OAEP decryption of k octets (a value below n): the message length, or -1.
int32_t RSA_OAEPDecryptCore(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* p,
                            int32_t pLen, const RSA_KEY* key);

// EME-OAEP of RFC 8017 over the whole block EM of emLen octets (leading
// zero octet included): DB = lHash || 00.. || 01 || M, checked strictly.
// Messages of at most emLen - 2 hLen - 2 octets. 1, or 0.
int RSA_OAEPEncodeV21(uint8_t* em, int32_t emLen, const uint8_t* m, int32_t mLen,
                      const uint8_t* label, int32_t labelLen, PK_HASH_ID hashId,
                      PK_HASH_ID mgfHashId);
int RSA_OAEPDecodeV21(uint8_t* m, int32_t* mLen, const uint8_t* em, int32_t emLen,
                      const uint8_t* label, int32_t labelLen, PK_HASH_ID hashId,
                      PK_HASH_ID mgfHashId);
// RSAES-OAEP: k, or -1; the message length, or -1.
int32_t RSA_OAEPEncryptV21(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* label,
                           int32_t labelLen, PK_HASH_ID hashId, PK_HASH_ID mgfHashId,
                           const RSA_KEY* key);
int32_t RSA_OAEPDecryptV21(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* label,
                           int32_t labelLen, PK_HASH_ID hashId, PK_HASH_ID mgfHashId,
                           const RSA_KEY* key);

// EMSA-PSS encoding of the message M into EM of (emBits + 7) / 8 octets,
// with a random salt of sLen octets: the length of EM, or -1 when
// emLen < hLen + sLen + 2.
int32_t EMSA_PSS_ENCODE(uint8_t* em, int32_t emBits, const uint8_t* m, int32_t mLen, int32_t sLen,
                        PK_HASH_ID hashId, PK_HASH_ID mgfHashId);
// 1 when EM (of (emBits + 7) / 8 octets) is consistent with M, else 0.
int EMSA_PSS_VERIFY(const uint8_t* em, int32_t emBits, const uint8_t* m, int32_t mLen, int32_t sLen,
                    PK_HASH_ID hashId, PK_HASH_ID mgfHashId);
// RSASSA-PSS over the message: k, or -1; 1 for a valid signature of k
// octets (a value below n), else 0.
int32_t RSA_PSSSign(uint8_t* out, const uint8_t* in, int32_t inLen, int32_t sLen, PK_HASH_ID hashId,
                    PK_HASH_ID mgfHashId, const RSA_KEY* key);
int RSA_PSSVerify(const uint8_t* sig, int32_t sigLen, const uint8_t* in, int32_t inLen,
                  int32_t sLen, PK_HASH_ID hashId, PK_HASH_ID mgfHashId, const RSA_KEY* key);

// Signs at most k - 11 octets with block type 1 under d
// (RSA_PrivateEncryptBlock1) and stores its result in *outLen: 1 when a
// signature of k octets was written, else 0.
int RSA_SignRaw(const uint8_t* in, int32_t inLen, uint8_t* out, int32_t* outLen,
                const RSA_KEY* key);
// 1 when the signature opens (RSA_PublicDecryptBlock1) to exactly the
// expected octets, whole and of the same length; else 0.
int RSA_VerifyRaw(const uint8_t* expected, int32_t expectedLen, const uint8_t* signature,
                  int32_t signatureLen, const RSA_KEY* key);
