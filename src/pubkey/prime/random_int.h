// Random integers of a given size, and the FIPS 186-2 style generator (the
// SHA-1 G function over a 160-bit seed key) that gives the elliptic-curve
// private values and the KCDSA seeds.
//
// Every random octet comes from the cipher library's generators, which seed
// themselves from the operating system. Functions returning int give 1 when
// they wrote their result and 0 when they refused their arguments; a
// refused call writes nothing.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"

// Octets of every 160-bit value of the FIPS 186-2 generator.
inline constexpr int32_t FIPS186_FIELD_OCTETS = 20;

// r = a random value of exactly `bits` bits: the top bit set, with twoTop
// the bit below it too, with odd bit 0 set. The entropy pool is fed the
// time, then drawn. Refused: bits < 1, twoTop with bits < 2, or a value
// beyond r's capacity.
int MP_RandomBits(MP_INT* r, int32_t bits, int twoTop, int odd);
// The same shaping over octets of MP_RandomBytesFips186.
int MP_RandomBitsFips186(MP_INT* r, int32_t bits, int twoTop, int odd);

// r = a value drawn uniformly from [1, n - 1], for private values and
// per-signature nonces: values of n's bit length come from the entropy pool
// until one falls in the range (fewer than two draws on average, four at
// worst for n = 2). Refused: n < 2, or n beyond r's capacity.
int MP_RandomRange(MP_INT* r, const MP_INT* n);

// `length` octets of the FIPS 186-2 generator over a fresh random 160-bit
// prime modulus and a random seed key, with a fresh random XSEED per
// 20-octet block. Refused: a negative length.
int MP_RandomBytesFips186(uint8_t* out, int32_t length);
// The same, also returning the first seed key, the XSEED of every block
// (20 octets each, (length + 19) / 20 blocks) and the modulus. Any of the
// three outputs may be null.
int MP_RandomBytesFips186Seeds(uint8_t* out, int32_t length, uint8_t* xkey, uint8_t* xseeds,
                               uint8_t* modulus);

// The private value x = (w mod (q - 1)) + 1 of FIPS 186-2 change notice 1,
// w being two G outputs (320 bits) from a random seed key: 1 <= x <= q - 1.
// x is written at out as minimal big-endian octets (out must hold qLength
// octets) and their count stored at *outLength. The curve id is not used.
// Refused: q < 2.
int FIPS186_GenerateX(int32_t curveId, uint8_t* out, uint8_t* outLength, const uint8_t* q,
                      uint8_t qLength);
// The same x from the caller's seed key (20 octets) and, when not null, the
// XSEED of each of the two blocks (40 octets), added to the seed key.
int FIPS186_GenerateXFromSeed(int32_t curveId, uint8_t* out, uint8_t* outLength, const uint8_t* q,
                              uint8_t qLength, const uint8_t* xkey, const uint8_t* xseed);

// r = n octets of RNG_GenerateBytes with the kind (0 the hash-chain
// generator, else the block-cipher one), laid into r's words least
// significant octet first (so octet i is bit 8i's octet), sign 0, trimmed.
// 1, or 0 for a negative n or one beyond r's capacity (r unchanged).
int RNG_FillMPInt(MP_INT* r, int32_t n, uint32_t kind);
