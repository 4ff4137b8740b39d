// KCDSA signatures over a prime field (TTAS.KO-12.0001), with SHA-1,
// HAS-160 or SHA-256 chosen by PK_HASH_ID (2, 5 or 6).
//
// Signing: z = the low 512 bits of y as a 64-octet block, h = H(z || M),
// k uniform in [1, q - 1], W = g^k mod p, r = H(W as many octets as p) in
// full (hlen octets, 20 or 32), e = (r xor h) mod q, s = x (k - e) mod q,
// drawn again while s is zero.
//
// The signature value is SEQUENCE {BIT STRING r, INTEGER s} in short-form
// DER: 30 L 03 hlen+1 00 r 02 n [00] s, at most
// KCDSA_MAX_SIGNATURE_OCTETS.
#pragma once

#include <cstdint>

#include "pubkey/common/hash_id.h"
#include "pubkey/kcdsa/kcdsa_key.h"

inline constexpr int32_t KCDSA_MAX_SIGNATURE_OCTETS = 72;
// The largest r (a SHA-256 digest) and s (q of 256 bits).
inline constexpr int32_t KCDSA_MAX_FIELD_OCTETS = 32;

// Signs the message with x, p, q, g of the key, and y when it is loaded
// (else y is computed from x). Writes the signature value at signature
// (room for KCDSA_MAX_SIGNATURE_OCTETS) and its length. 1, or 0 for a hash
// id other than 2, 5 and 6, or a key that cannot sign: x outside
// [1, q - 1], p, q or g missing, g outside (1, p), q beyond 256 bits.
int KCDSA_Sign(PK_HASH_ID hashId, const uint8_t* message, int32_t messageLen, uint8_t* signature,
               int32_t* signatureLen, const KCDSA_KEY* key);
// 1 when the signature value is valid for the message under y, p, q, g of
// the key, else 0. It is valid with z and W hashed as the signer does, or
// with both without their leading zero octets, as some peers sign (the two
// forms differ for about 1 key in 256 and 1 signature in 200 of the
// others). Beyond the equation it requires 1 < y < p and
// 1 < g < p before any exponentiation, r of exactly hlen octets and
// 0 < s < q.
int KCDSA_Verify(PK_HASH_ID hashId, const uint8_t* message, int32_t messageLen,
                 const uint8_t* signature, int32_t signatureLen, const KCDSA_KEY* key);

// Splits a signature value into the octets of r and of s (the INTEGER's
// sign octet dropped); r and s must have room for KCDSA_MAX_FIELD_OCTETS.
// 1 when the value is in its one DER form: its SEQUENCE length covers
// exactly the rest of the input, every length is short-form and within the
// input, the BIT STRING has no unused bits (its first content octet 00),
// the INTEGER is non-negative and minimal (a leading 00 only before an
// octet with its top bit set), r and s are 1 to KCDSA_MAX_FIELD_OCTETS
// octets, and s ends the input. 0 otherwise, with nothing written.
int KCDSA_DecodeSignature(uint8_t* r, int32_t* rLength, uint8_t* s, int32_t* sLength,
                          const uint8_t* signature, int32_t signatureLength);

// The hash-value form behind the crypto service layer's KCDSA signature
// slots. The caller gives the hash value (16 to 20 octets, and at most q's
// octet length: r is cut to its length, and a shorter r would be easy to
// match); r is the HAS-160 digest of W's octets, zero-padded to whole
// 32-bit words, cut to the hash value's length; k is drawn again until
// gcd(p - 1, s) = 1. The signature is SEQUENCE {INTEGER r, INTEGER s}
// (room for KCDSA_MAX_SIGNATURE_OCTETS). 1, or 0 as KCDSA_Sign.
int KCDSA_CspSignDigest(const uint8_t* hash, int32_t hashLen, uint8_t* signature,
                        int32_t* signatureLen, const KCDSA_KEY* key);
// 1 when such a signature is valid for the hash value, else 0 (also for a
// signature that does not decode).
int KCDSA_CspVerifyDigest(const uint8_t* hash, int32_t hashLen, const uint8_t* signature,
                          int32_t signatureLen, const KCDSA_KEY* key);

// The hash-value form with r and s given as big-endian octets (r of the
// hash value's length at most, s at most KCDSA_MAX_FIELD_OCTETS significant
// octets): 1 when valid, as KCDSA_CspVerifyDigest decides; else 0.
int KCDSA_VerifyDigestRaw(const uint8_t* hash, int32_t hashLen, const uint8_t* r, int32_t rLen,
                          const uint8_t* s, int32_t sLen, const KCDSA_KEY* key);
