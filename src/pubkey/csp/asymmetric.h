// The asymmetric descriptors of the crypto service layer: key-pair
// generators, signature slots and the Diffie-Hellman slots, their constant
// tables and the look-ups by algorithm id. The tables live here, beside the
// RSA, DSA and KCDSA code they bind, and answer their look-ups over the
// registry helpers of the cipher library, as every descriptor family does.
//
// Keys travel as DER in a CSSM_KEY's KeyData. Every slot that fails stores
// one code in the last-error word and returns -1 (the verify slots answer
// 1 or 0 and store nothing).
#pragma once

#include <cstdint>

#include "cipher/base/cssm_types.h"

// Generates a key pair into both keys' KeyData. A nonzero parameter count
// means the generator needs that parameter.
using CSP_KEYPAIR_GENERATOR = int (*)(const CSSM_DATA* publicParam, CSSM_KEY* publicKey,
                                      const CSSM_DATA* privateParam, CSSM_KEY* privateKey,
                                      uint32_t bits);

struct CSP_KEYPAIR_DESCRIPTOR {
  uint32_t publicParamOctets;
  uint32_t privateParamOctets;
  CSP_KEYPAIR_GENERATOR generate;
};

struct CSP_SIGN_DESCRIPTOR {
  // Signs the digest with the private key into the signature buffer (see
  // "Key data" below for the buffer). 0, or -1.
  int (*sign)(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature);
  // 1 when the signature is valid for the digest under the public key,
  // else 0 (a key or signature that does not decode included).
  int (*verify)(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature);
};

struct CSP_DH_DESCRIPTOR {
  // New parameters of `bits` bits in the process-wide Diffie-Hellman state;
  // the parameter's Data holds the generator as decimal text. 0, or -1.
  int (*generateParams)(uint32_t bits, const CSSM_DATA* parameter);
  // The shared secret with the peer's public value (the peer key's KeyData,
  // big-endian) into the derived key's KeyData. 0, or -1.
  int (*computeSecret)(const CSSM_KEY* peerKey, CSSM_KEY* derivedKey);
};

const CSP_KEYPAIR_DESCRIPTOR* CSP_GetRSAKeyPairDescriptor();
const CSP_KEYPAIR_DESCRIPTOR* CSP_GetDSAKeyPairDescriptor();
const CSP_KEYPAIR_DESCRIPTOR* CSP_GetKCDSAKeyPairDescriptor();
const CSP_SIGN_DESCRIPTOR* CSP_GetRSASignDescriptor();
const CSP_SIGN_DESCRIPTOR* CSP_GetDSASignDescriptor();
const CSP_SIGN_DESCRIPTOR* CSP_GetKCDSASignDescriptor();
// The Diffie-Hellman descriptor. The first call also sets up the
// process-wide Diffie-Hellman state; later calls leave its parameters and
// private value as they are, so that parameters made by one operation serve
// the next.
const CSP_DH_DESCRIPTOR* CSP_GetDHDescriptor();

// Key pairs: 40 RSA, 41 DSA, 42, 43, 49 and 92 RSA, 81 DSA, 90 and 95
// KCDSA. Signatures: 42, 43, 49 RSA, 81 DSA, 90 KCDSA. 0 and *out = the
// descriptor; -1 with 1023 for another id (1029 for a null out), *out
// untouched.
int CSP_LookupKeyPairDescriptor(uint32_t algorithmId, const CSP_KEYPAIR_DESCRIPTOR** out);
int CSP_LookupSignDescriptor(uint32_t algorithmId, const CSP_SIGN_DESCRIPTOR** out);
// Id 2: makes the Diffie-Hellman descriptor the current one (which the
// parameter and derivation operations use) and returns 0; else -1, 1023.
int CSP_LookupDHDescriptor(uint32_t algorithmId);

// Key data. A generator or sign slot writes into a caller's KeyData (or
// signature) buffer when its Data is set: Length must be at least the size
// the slot needs (1011), and becomes the length written. With Data null it
// allocates a zeroed buffer of that size with the C heap (1010 when it
// cannot), which the caller frees. A buffer allocated for the public key
// stays with its CSSM_KEY when the private key then fails.
//
// RSA: the public exponent is the parameter's first four octets at most,
// read little-endian (01 00 01 is 65537); RSA_GenerateKey(bits, e); public
// DER RSAPublicKey, private DER RSAPrivateKey. 1046 for a missing
// parameter, 1095 when the generation refuses its arguments.
int RSA_CspGenerateKeyPair(const CSSM_DATA* exponent, CSSM_KEY* publicKey, const CSSM_DATA*,
                           CSSM_KEY* privateKey, uint32_t bits);
// DSA: fresh 1024/160 parameters and key (bits not read); public
// SEQUENCE {y, p, q, g}, private SEQUENCE {0, p, q, g, y, x}.
int DSA_CspGenerateKeyPair(const CSSM_DATA*, CSSM_KEY* publicKey, const CSSM_DATA*,
                           CSSM_KEY* privateKey, uint32_t bits);
// KCDSA: fresh domain parameters, 1024/160 when bits is below 256, else
// 2048/256; public SEQUENCE {y, p, q, g}, private SEQUENCE {0, p, q, g, y, x}.
int KCDSA_CspGenerateKeyPair(const CSSM_DATA*, CSSM_KEY* publicKey, const CSSM_DATA*,
                             CSSM_KEY* privateKey, uint32_t bits);
// KCDSA on the built-in domain parameters (1024/160 when bits is below
// 2048, else 2048/256): public key the bare INTEGER y, private key the bare
// INTEGER x, each in a buffer of at least the size of the full SEQUENCE
// form; the domain parameters (KCDSA_EncodeDomainParams) into `params`,
// whose buffer must hold them (1011). Not a descriptor slot.
int KCDSA_GenerateKeyPairDefaultParams(const CSSM_DATA*, CSSM_KEY* publicKey, const CSSM_DATA*,
                                       CSSM_KEY* privateKey, CSSM_DATA* params, uint32_t bits);

// Signature slots over a digest the caller made. A key that does not
// decode is refused (1032); a signing failure is 1095.
//
// RSA: PKCS#1 v1.5 block type 1 over the bare digest (no DigestInfo), k
// octets; verification opens the signature and compares the whole data
// found in the block with the digest.
int RSA_CspSign(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature);
int RSA_CspVerify(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature);
// DSA: SEQUENCE {INTEGER r, INTEGER s}.
int DSA_CspSign(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature);
int DSA_CspVerify(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature);
// KCDSA through KCDSA_CspSignDigest and KCDSA_CspVerifyDigest.
int KCDSA_CspSign(const CSSM_KEY* key, const CSSM_DATA* digest, CSSM_DATA* signature);
int KCDSA_CspVerify(const CSSM_KEY* key, const CSSM_DATA* digest, const CSSM_DATA* signature);

// The Diffie-Hellman slots. Parameters: the generator (2 or 5) as decimal
// digits, up to the Data's Length or a NUL; DH_GenerateParams. Secret: the
// state's key pair is made when it has none; the derived key's KeyData gets
// the secret (a buffer of at least p's octet count, or a new one) and its
// Length becomes the secret's. Failures are 1094 (1010, 1011 for the
// buffer).
int CSP_DHGenerateParams(uint32_t bits, const CSSM_DATA* parameter);
int CSP_DHComputeSecret(const CSSM_KEY* peerKey, CSSM_KEY* derivedKey);
