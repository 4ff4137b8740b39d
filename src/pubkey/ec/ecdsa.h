// ECDSA with SHA-1 on the library's six curves: key pairs, signing and
// verification. Keys are in the forms of ec_keys.h; the signature is
// SEQUENCE {INTEGER r, INTEGER s} in DER.
//
// Every operation takes the curve id and the caller's EC_PARAMS of that
// curve (which must be given; the arithmetic takes the curve's constants
// from its id). Verification returns 1 valid, 0 invalid, 2 malformed
// signature, -1 unusable public key, -4 failed scalar multiplication (an
// unknown curve among them).
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_keys.h"

// 30 L 02 Lr r 02 Ls s with r, s < n of at most 21 octets.
inline constexpr uint32_t ECDSA_MAX_SIGNATURE_OCTETS = 48;
// 02 L d.
inline constexpr uint32_t EC_MAX_PRIVATE_KEY_OCTETS = 2 + EC_MAX_SCALAR_OCTETS;

// A fresh key pair: d from the FIPS 186-2 value generator over the order
// n (in [1, n - 1]), Q = d G. The outputs' Data must have room for
// EC_MAX_PRIVATE_KEY_OCTETS and EC_MAX_POINT_OCTETS bytes. 0 with both
// Lengths set, or -1 when an output's Data or the parameters are missing,
// the curve is unknown, or generation fails.
int ECDSA_GenerateKeyPair(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* privateKey,
                          EC_OCTETS* publicKey);

// Signs SHA-1(message): k uniform in [1, n - 1], r = x(k G) mod n,
// s = k^-1 (e + d r) mod n, drawn again while r or s is zero. Writes the
// signature into signature->Data (room for ECDSA_MAX_SIGNATURE_OCTETS) and
// its Length. 0; -1 for a missing argument or a private key that does not
// read (see ec::detail::read_private_key); -4 when a scalar multiplication
// fails or the curve is unknown.
int ECDSA_Sign(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
               EC_OCTETS* signature, const EC_OCTETS* privateKey);

// Verifies the signature of the message under the public key (04, or 02 /
// 03 on sect163k1, c2pnb163v1 and secp160r1), which must be a point of
// order n. The signature must be DER with 1 <= r, s <= n - 1, else 2.
int ECDSA_Verify(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* message,
                 const EC_OCTETS* signature, const EC_OCTETS* publicKey);
