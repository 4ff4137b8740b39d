// Scalar multiplication and doubling of encoded points, by curve id: the
// entry points of the signature, key-generation and encryption code.
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_curves.h"

// result = k P, with the scalar as big-endian octets (at most 24; none is
// zero) and P encoded as EC_DecodePoint reads it. The product is written in
// the uncompressed form (04 followed by zeros for O) into result->Data,
// which must have room for 43 bytes. The scalar is taken as a secret (a
// private key, a nonce, an ephemeral key): on every curve the product comes
// from fixed windows over the scalar reduced modulo the group's order,
// with the same work and the same memory read whatever its value, the
// cases of O and of doubling inside a sum settled by masks. (The fast
// variable-time paths, EC2_MultiplyKoblitz, EC2_Multiply and ECP_Multiply,
// are for public scalars.) The curve's constants come from its id: params
// is the caller's record of the same curve and is not read, and the library
// keeps no shared window table, so the flag has no effect.
// 0, or: -1 for a scalar of more than 24 bytes, -2 for an unknown curve, -3
// for a point that does not decode or does not lie on the curve (nothing is
// written then).
int EC_ScalarMultiply(EC_CURVE_ID curve, int useSharedTable, const EC_PARAMS* params,
                      const EC_OCTETS* scalar, const EC_OCTETS* point, EC_OCTETS* result);

// result = 2P in the uncompressed form. 1, or -2 and -3 as above.
int EC_DoublePoint(EC_CURVE_ID curve, uint32_t ignored, const EC_PARAMS* params,
                   const EC_OCTETS* point, EC_OCTETS* result);
