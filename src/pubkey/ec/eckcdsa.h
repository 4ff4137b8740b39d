// EC-KCDSA with HAS-160 on the library's six curves: the value generator,
// key pairs, signing and verification. Keys are in the forms of ec_keys.h,
// with Q = (x^-1 mod n) G for the private scalar x.
//
// The message hash is H = HAS-160(z || M), z being X || Y of the signer's
// public key zero-filled to a 64-byte block. The signature is
// SEQUENCE {OCTET STRING r, OCTET STRING s}: 30 2D 04 14 r 04 15 s, r a
// HAS-160 value of the x-coordinate of k G at its full width (21 bytes, 20
// on secp160r1) and s the value left-padded to 21 bytes.
//
// Return values as for ECDSA (ecdsa.h).
#pragma once

#include <cstdint>
#include <span>

#include "pubkey/ec/ec_keys.h"
#include "pubkey/mp/mp_int.h"

inline constexpr uint32_t ECKCDSA_SIGNATURE_OCTETS = 47;

// The value generator: XSEED = a random 165-bit value (its two top bits and
// bit 0 set); XVAL = XSEED, or with a seed key XSEED + G(XKEY, 165), modulo
// 2^165; the value is G(XVAL, 2u) mod n, u = 163 on sect163k1 and
// c2pnb163v1 and 161 on the other curves, drawn again in the rare case it
// is zero. G(input, t) puts HAS-160(input || i) for i = 0, 1, ... from the
// lowest 160 bits up and keeps t bits; inputs are minimal big-endian bytes.
// Writes the value's minimal big-endian bytes at out (room for orderLength
// bytes) and their count. 1, or 0 for a missing output or order, an order
// below 2, or a seed-key length below 0 or above 63.
int ECKCDSA_GeneratePrivateValue(EC_CURVE_ID curve, uint8_t* out, uint8_t* outLength,
                                 const uint8_t* seedKey, int32_t seedKeyLength,
                                 const uint8_t* order, uint8_t orderLength);

// A fresh key pair, x from the value generator. 0, or -1 as
// ECDSA_GenerateKeyPair.
int ECKCDSA_GenerateKeyPair(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* privateKey,
                            EC_OCTETS* publicKey);

// Signs with x: H, then for k uniform in [1, n - 1]: r from k G,
// e = (r xor H) mod n, s = x (k - e) mod n, drawn again while s is zero.
// z comes from the signer's public key when one is given (null or empty:
// computed from x). Writes ECKCDSA_SIGNATURE_OCTETS bytes and the Length.
// 0; -1 for a missing argument, a private key that does not read or a
// public key that is not usable; -4 as for ECDSA.
int ECKCDSA_Sign(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                 EC_OCTETS* signature, const EC_OCTETS* privateKey, const EC_OCTETS* publicKey);

// Valid when the x-coordinate of s Q + e G hashes to r. A signature other
// than the 47-byte form above, or with s outside [1, n - 1], is malformed
// (2).
int ECKCDSA_Verify(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                   const EC_OCTETS* signature, const EC_OCTETS* publicKey);
