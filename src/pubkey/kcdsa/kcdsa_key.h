// KCDSA keys and domain parameters: the key record, the built-in 1024/160
// and 2048/256 domain parameters, parameter and key generation, and the DER
// forms in which keys and parameters leave and enter a record.
//
// The record is the DSA one (x, y, p, q, g, each with its own 150 words),
// with y = g^(x^-1 mod q) mod p. It holds private key material; its owner
// wipes the whole record when done with it.
#pragma once

#include <cstdint>

#include "pubkey/dsa/dsa.h"

using KCDSA_KEY = DSA_KEY;

// Points every member at its storage and sets it to zero.
void KCDSA_InitKey(KCDSA_KEY* key);

// Generation. Private values are uniform in [1, q - 1]; every generator
// returns 1, or 0 when it cannot work on its arguments (the record's
// private and public values are then unchanged).
//
// A key pair on the domain parameters already in the record (p, q, g
// present, q of at most 256 bits). L and N are not consulted.
int KCDSA_GenerateKey(KCDSA_KEY* key, int32_t L, int32_t N);
// Loads the built-in 1024/160 set when N is below 256, else the 2048/256
// set (L is not consulted), then makes a key pair on it.
int KCDSA_GenerateKeyWithDefaultParams(KCDSA_KEY* key, int32_t L, int32_t N);
// Fresh p of L bits and q of N bits (q | p - 1, g of order q), then a key
// pair: 64 <= N <= 256 and 2N + 2 <= L <= 4800.
int KCDSA_GenerateDomainParamsAndKey(KCDSA_KEY* key, int32_t L, int32_t N);
// The built-in set for N (as KCDSA_GenerateKeyWithDefaultParams chooses
// it) into p, q and g. 1, or 0 when memory for the conversion is short.
int KCDSA_LoadDefaultParams(KCDSA_KEY* key, int32_t N);

// Hand-built encoders. Each writes at out, which the caller has sized
// (with the size functions below, or for the largest values), stores the
// length and returns 0; -1 for a null argument. A zero value is written as
// one 00 content octet.
//   KCDSA_EncodePublicInteger   INTEGER y, length always in long form
//                               (81 c, or 82 and two octets above 255)
//   KCDSA_EncodePrivateInteger  INTEGER x, length in the shortest form
//   KCDSA_EncodeDomainParams    SEQUENCE {p, q, g}: 30 82 and two length
//                               octets; p and g as the public INTEGER, q as
//                               the private one
int KCDSA_EncodePublicInteger(const KCDSA_KEY* key, uint8_t* out, int32_t* length);
int KCDSA_EncodePrivateInteger(const KCDSA_KEY* key, uint8_t* out, int32_t* length);
int KCDSA_EncodeDomainParams(const KCDSA_KEY* key, uint8_t* out, int32_t* length);

// Minimal DER; each writes at out when it is not null and returns the
// length (the size functions return the same, 0 for a null key); -1 for a
// null key or a member beyond the arithmetic's largest value.
//   KCDSA_EncodePublicKey   SEQUENCE {y, p, q, g}
//   KCDSA_EncodePrivateKey  SEQUENCE {INTEGER 0, p, q, g, y, x}
//   KCDSA_WriteDomainParams SEQUENCE {p, q, g}
int32_t KCDSA_EncodePublicKey(const KCDSA_KEY* key, uint8_t* out);
int32_t KCDSA_EncodePrivateKey(const KCDSA_KEY* key, uint8_t* out);
int32_t KCDSA_WriteDomainParams(const KCDSA_KEY* key, uint8_t* out);
int32_t KCDSA_PublicKeySize(const KCDSA_KEY* key);
int32_t KCDSA_PrivateKeySize(const KCDSA_KEY* key);
int32_t KCDSA_DomainParamsSize(const KCDSA_KEY* key);

// Key readers, on a cleared and initialised record. A first octet 02 (the
// constructed bit ignored) is a bare INTEGER, x or y; otherwise a SEQUENCE:
//   private: {x, p, q, g}, or {0, p, q, g, y, x} as KCDSA_EncodePrivateKey
//            writes it (told apart by the zero first INTEGER, never a
//            private value);
//   public:  {y, p, q, g}.
// INTEGERs are loaded as non-negative values; elements after the ones read
// are not examined. 1 on success; on failure the members read before the
// failing element keep their new values, the others stay as they were.
int KCDSA_DecodePrivateKey(KCDSA_KEY* key, const uint8_t* data, int32_t length);
int KCDSA_DecodePublicKey(KCDSA_KEY* key, const uint8_t* data, int32_t length);
// Reads p, q and g as three elements, stepping into a SEQUENCE or SET
// header in front of them (so a SEQUENCE {p, q, g} and three bare INTEGERs
// both read), then drops three more elements when the next octet is an
// INTEGER tag. 1 when this ends exactly at the given length, else 0.
int KCDSA_DecodeDomainParams(KCDSA_KEY* key, const uint8_t* data, int32_t length);

// Reads one bare INTEGER: with a short-form length (a private value) into
// x, with a long-form length of one or two octets (a public value, as
// KCDSA_EncodePublicInteger writes it) into y. 1 when the INTEGER ends
// exactly at the given length; 0 otherwise (a value read before trailing
// octets stays loaded).
int KCDSA_DecodeKeyInteger(KCDSA_KEY* key, const uint8_t* data, int32_t length);
// Reads SEQUENCE {p, q, g} in minimal DER into p, q and g, stopping at the
// first element that is not a well-formed INTEGER (the members read before
// it keep their new values).
void KCDSA_ReadDomainParams(KCDSA_KEY* key, const uint8_t* data, int32_t length);

// Key pairs whose private value comes from the FIPS 186-2 style generator
// (MP_RandomBytesFips186Seeds): N / 8 octets, reduced modulo q, drawn
// again while that leaves no inverse. The generator's seed key (20 octets)
// and the XSEED of each of its blocks (20 octets a block, at most
// KCDSA_SEED_MAX_OCTETS) are written to the caller with their lengths.
inline constexpr int32_t KCDSA_SEED_KEY_OCTETS = 20;
inline constexpr int32_t KCDSA_SEED_MAX_OCTETS = 40;
// Fresh domain parameters as KCDSA_GenerateDomainParamsAndKey, then such a
// key pair.
int KCDSA_GenerateDomainParamsAndKeyFromSeedKey(KCDSA_KEY* key, int32_t L, int32_t N,
                                                uint8_t* seedKey, int32_t* seedKeyLen,
                                                uint8_t* seed, int32_t* seedLen);
// Such a key pair on the parameters in the record (checked as
// KCDSA_GenerateKey does); 8 <= N <= 256.
int KCDSA_GenerateKeyFromSeedKey(KCDSA_KEY* key, int32_t L, int32_t N, uint8_t* seedKey,
                                 int32_t* seedKeyLen, uint8_t* seed, int32_t* seedLen);
// 1024/160 parameters (N must be 160) from a random 160-bit seed S:
// J of 863 bits (bit 862 and bit 0 set) from the last 108 octets of
// HAS-160(S + 5) || ... || HAS-160(S), a new S until J is prime; then
// q = HAS-160(S + offset + count) with bits 159 and 0 set, for count 0 to
// 1023 in blocks of 1024 (offset) up to 0x400000, until q and p = 2Jq + 1
// are prime and p has 1024 bits (a new S after the last block); then
// g = h^(2J) mod p for a random h of hBits bits (2 to 1023), drawn again
// while g is 1; then a key pair. S (20 octets), offset, count and h
// (at most 128 octets) are written to the caller, which can rebuild the
// parameters from them.
inline constexpr int32_t KCDSA_SEEDED_SEED_OCTETS = 20;
int KCDSA_GenerateSeededDomainParamsAndKey(KCDSA_KEY* key, int32_t hBits, int32_t N, uint8_t* seed,
                                           int32_t* seedLen, int32_t* offset, int32_t* count,
                                           uint8_t* h, int32_t* hLen);
