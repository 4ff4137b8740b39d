// Diffie-Hellman key agreement over a safe prime p = 2q + 1 with the
// generator 2 or 5.
//
// A DH_STATE holds its members' word storage inside itself: it is set up in
// place by DH_InitState and never copied. It holds the private value; its
// owner wipes the whole record when done with it.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"

inline constexpr int32_t DH_PRIME_WORDS = 150;

struct DH_STATE {
  MP_INT p;  // the safe prime
  MP_INT g;  // the generator, 2 or 5
  MP_INT y;  // the public value g^x mod p
  MP_INT x;  // the private value
  uint32_t pWords[DH_PRIME_WORDS];
  uint32_t gWords[1];
  uint32_t yWords[DH_PRIME_WORDS];
  uint32_t xWords[DH_PRIME_WORDS];
};

// Points every member at its storage and sets it to zero.
void DH_InitState(DH_STATE* state);

// A safe prime p of `bits` bits (64 to 4800) on which g generates the whole
// group: p = 11 mod 24 for g = 2 (2 is then no square mod p), p = 3 mod 10
// for g = 5. 1, or 0 (nothing written) for another generator or size.
int DH_GenerateParams(DH_STATE* state, int32_t bits, uint32_t g);

// Makes the private value when the state has none, x = a random value of
// `bits` bits (0: the bit length of p - 1), then y = g^x mod p. 1, or 0
// when the state has no parameters or bits is out of range.
int DH_GenerateKey(DH_STATE* state, int32_t bits);

// Writes the shared secret peer^x mod p at out (room for p's octet count)
// as big-endian octets without leading zeros and returns their count.
// -1 when the state has no private value or parameters, or when the peer's
// value is not in [2, p - 2]: 0, 1 and p - 1 would fix the secret to a
// value the peer knows, and values beyond p are not group elements.
int32_t DH_ComputeKey(uint8_t* out, const MP_INT* peer, const DH_STATE* state);
