// DSA (FIPS 186) over a prime field: the key record, domain-parameter and
// key generation, signatures over a digest, and the DER forms of keys,
// parameters and signatures.
//
// A DSA_KEY holds its members' word storage inside itself: it is set up in
// place by DSA_InitKey and never copied. The same record serves KCDSA
// (KCDSA_KEY). It holds private key material; its owner wipes the whole
// record when done with it.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"

// Word capacity of every member (4800 bits).
inline constexpr int32_t DSA_MEMBER_WORDS = 150;

// The largest subgroup order that signs and verifies, in bits: its r and s
// then fit a short-form DER SEQUENCE.
inline constexpr int32_t DSA_MAX_ORDER_BITS = 256;
// Room for any signature of such a key: SEQUENCE {INTEGER r, INTEGER s}
// with 33 content octets each.
inline constexpr int32_t DSA_MAX_SIGNATURE_OCTETS = 72;

struct DSA_KEY {
  MP_INT x;  // private value, 0 < x < q
  MP_INT y;  // public value (g^x mod p for DSA)
  MP_INT p;  // prime modulus
  MP_INT q;  // prime order of the subgroup, dividing p - 1
  MP_INT g;  // generator of the subgroup of order q
  uint32_t xWords[DSA_MEMBER_WORDS];
  uint32_t yWords[DSA_MEMBER_WORDS];
  uint32_t pWords[DSA_MEMBER_WORDS];
  uint32_t qWords[DSA_MEMBER_WORDS];
  uint32_t gWords[DSA_MEMBER_WORDS];
};

// Points every member at its storage and sets it to zero.
void DSA_InitKey(DSA_KEY* key);

// New p of L bits, q of N bits with q | p - 1, g of order q, and a key
// pair: x uniform in [1, q - 1], y = g^x mod p. 1, or 0 (the record
// untouched) for sizes outside 64 <= N <= 256 and 2N + 2 <= L <= 4800.
int DSA_GenerateParamsAndKey(DSA_KEY* key, int32_t L, int32_t N);

// Signs a digest: m = its leftmost bits, at most as many as q has (FIPS
// 186-4), k uniform in [1, q - 1], r = (g^k mod p) mod q,
// s = k^-1 (m + x r) mod q, drawn again while r or s is zero. Writes
// SEQUENCE {INTEGER r, INTEGER s} at signature (room for
// DSA_MAX_SIGNATURE_OCTETS) and its length. 1, or 0 for a key that cannot
// sign (x outside [1, q - 1], p or g missing, q beyond DSA_MAX_ORDER_BITS).
int DSA_Sign(const uint8_t* digest, int32_t digestLen, uint8_t* signature, int32_t* signatureLen,
             const DSA_KEY* key);
// 1 when the DER signature is valid for the digest (m as for signing)
// under y, p, q, g: r and s must lie in [1, q - 1], the public value and
// generator in (1, p).
// 0 for anything else, a signature that does not decode included.
int DSA_Verify(const uint8_t* digest, int32_t digestLen, const uint8_t* signature,
               int32_t signatureLen, const DSA_KEY* key);

// The DER forms; every INTEGER the member's magnitude, minimal. The
// encoders write at out when it is not null and return the length (the
// size functions return the same, 0 for a null key); -1 for a null key or
// a member beyond the arithmetic's largest value.
//   private key  SEQUENCE {INTEGER 0, p, q, g, y, x}
//   public key   SEQUENCE {y, p, q, g}
//   parameters   SEQUENCE {p, q, g}, members that are zero left out
int32_t DSA_PrivateKeySize(const DSA_KEY* key);
int32_t DSA_EncodePrivateKey(const DSA_KEY* key, uint8_t* out);
int32_t DSA_PublicKeySize(const DSA_KEY* key);
int32_t DSA_EncodePublicKey(const DSA_KEY* key, uint8_t* out);
int32_t DSA_ParamsSize(const DSA_KEY* key);
int32_t DSA_EncodeParams(const DSA_KEY* key, uint8_t* out);

// Readers of those forms (the private form's version is read, not
// examined); the public key may also be a bare INTEGER y (first octet 02,
// the constructed bit ignored), which leaves p, q, g as they were. The
// SEQUENCE must hold exactly its INTEGERs. An INTEGER's sign is ignored.
// 1 on success; on failure the members read before the failing element
// keep their new values.
int DSA_DecodePrivateKey(DSA_KEY* key, const uint8_t* der, int32_t length);
int DSA_DecodePublicKey(DSA_KEY* key, const uint8_t* der, int32_t length);
int DSA_DecodeParams(DSA_KEY* key, const uint8_t* der, int32_t length);
