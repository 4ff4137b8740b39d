// Elliptic-curve keys as they cross interfaces, and the checks a key from
// outside passes before any arithmetic uses it.
//
// Private key: 02, a length byte L (1 to 21), then the scalar as L
// big-endian bytes. Public key: the point 04 || X || Y as EC_EncodePoint
// writes it (43 bytes on the binary curves, 41 on secp160r1).
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_curves.h"

// The largest private scalar: every curve order fits 21 bytes.
inline constexpr uint32_t EC_MAX_SCALAR_OCTETS = 21;
// The longest encoded point (a binary curve's).
inline constexpr uint32_t EC_MAX_POINT_OCTETS = 43;

// A public key in the uncompressed form. 04: copied unchanged (Length
// included) when it is at most EC_MAX_POINT_OCTETS long, and 1. 02 or 03
// (y bit 0 or 1) followed by X of the curve's coordinate width, on
// sect163k1, c2pnb163v1 and secp160r1: the point with that x and y bit,
// written uncompressed, and 0. -1 for anything else: another first byte, a
// compressed key on the other curves, a wrong length, an x outside the
// field or one that no point has. out->Data must have room for
// EC_MAX_POINT_OCTETS bytes. Whether the point is a usable key is left to
// EC_ValidatePublicKey.
int EC_DecodePublicKey(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* in,
                       EC_OCTETS* out);

// Whether an uncompressed public key of the curve is usable: 1 valid; -1
// when all coordinate bytes are zero (the point at infinity); -2 when the
// encoding is not an uncompressed point of the curve's length or a
// coordinate lies outside the field; -3 when the point is not on the curve;
// -4 when it is not of the order n of the base point (n Q is not O); -5 for
// an unknown curve.
int EC_ValidatePublicKey(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* publicKey);
