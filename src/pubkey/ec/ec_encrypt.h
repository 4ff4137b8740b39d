// Encryption to an elliptic-curve public key: a fresh ephemeral key pair
// (k, R = k G), the shared value Z = x(h k Q) with the cofactor h, a mask
// of SHA-1 blocks over Z, and the data XORed with it. The ciphertext is
// R || (M xor mask), R uncompressed (as long as the curve's base point).
// There is no integrity check: the data must be authenticated elsewhere.
//
// Z is the x-coordinate at the curve's width (21 bytes, 20 on secp160r1);
// the mask is SHA-1(Z || c) for c = 1, 2, ... as a 32-bit big-endian
// counter, the blocks concatenated and cut to the data's length.
#pragma once

#include <cstdint>

#include "pubkey/ec/ec_keys.h"

// 1 on success. -1 for an unusable key: a recipient key that is not a
// valid uncompressed point of order n (EC_ValidatePublicKey), an ephemeral
// point that is not, a private key that does not read; -2 for a missing
// argument, a ciphertext shorter than the ephemeral point, or a result
// beyond 32-bit lengths; -4 when a scalar multiplication fails or the
// curve is unknown.
//
// Writes R and the masked plaintext into ciphertext->Data (room for
// EC_CiphertextLength bytes) and sets Length. The buffers may overlap.
int EC_Encrypt(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* ciphertext,
               const EC_OCTETS* plaintext, const EC_OCTETS* publicKey);
// Writes the plaintext into plaintext->Data (room for EC_PlaintextLength
// bytes) and sets Length. The buffers may overlap.
int EC_Decrypt(EC_CURVE_ID curve, const EC_PARAMS* params, EC_OCTETS* plaintext,
               const EC_OCTETS* ciphertext, const EC_OCTETS* privateKey);

// Fills mask->Data with mask->Length bytes of the mask over Z (at most 21
// bytes). 1, or 0 for a missing argument or a longer Z. The curve id is
// not used.
int EC_DeriveMaskX963(EC_CURVE_ID curve, const EC_OCTETS* z, EC_OCTETS* mask);

// Z of a point (uncompressed, on the curve) and a scalar (big-endian, at
// most 24 bytes) into z->Data (room for 21 bytes), with Length. 0; -1 when
// the product is O (there is no shared value); -4 when a multiplication
// fails (a point that does not decode or lies off the curve, an unknown
// curve).
int EC_SharedX(EC_CURVE_ID curve, const EC_PARAMS* params, const EC_OCTETS* point,
               const EC_OCTETS* scalar, EC_OCTETS* z);

// The ciphertext's length: the base point's plus the plaintext's.
int64_t EC_CiphertextLength(const EC_PARAMS* params, uint32_t plaintextLength);
// The plaintext's length: the ciphertext's less the base point's; -1 when
// the ciphertext is shorter than the base point (one of exactly its length
// carries the empty plaintext).
int64_t EC_PlaintextLength(const EC_PARAMS* params, const EC_OCTETS* ciphertext);
