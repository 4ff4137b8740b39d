// The RSA key record, its PKCS#1 DER forms (RSAPublicKey, RSAPrivateKey),
// key-pair generation and the Chinese-remainder exponentiation of the
// private-key operations.
//
// An RSA_KEY holds its members' word storage inside itself: it is set up
// in place by RSA_InitKey and never copied. It holds private key material;
// its owner wipes the whole record when done with it.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_mod.h"

// Word capacities of the members: the modulus and d up to 4800 bits, the
// primes and CRT exponents up to 2400 bits, the public exponent one word.
inline constexpr int32_t RSA_MODULUS_WORDS = 150;
inline constexpr int32_t RSA_EXPONENT_WORDS = 1;
inline constexpr int32_t RSA_PRIME_WORDS = 75;
inline constexpr int32_t RSA_QINV_WORDS = 99;

struct RSA_KEY {
  MP_INT n;     // modulus
  MP_INT e;     // public exponent
  MP_INT d;     // private exponent
  MP_INT p;     // first prime (the larger one after generation)
  MP_INT q;     // second prime
  MP_INT dP;    // d mod (p - 1)
  MP_INT dQ;    // d mod (q - 1)
  MP_INT qInv;  // q^-1 mod p
  uint32_t nWords[RSA_MODULUS_WORDS];
  uint32_t eWords[RSA_EXPONENT_WORDS];
  uint32_t dWords[RSA_MODULUS_WORDS];
  uint32_t pWords[RSA_PRIME_WORDS];
  uint32_t qWords[RSA_PRIME_WORDS];
  uint32_t dPWords[RSA_PRIME_WORDS];
  uint32_t dQWords[RSA_PRIME_WORDS];
  uint32_t qInvWords[RSA_QINV_WORDS];
  // The constants of exponentiation modulo n, kept by the first public
  // operation (only n's: public). Written once under nConstantsState
  // (0 empty, 1 being filled, 2 ready, read through std::atomic_ref), so
  // that threads sharing a key may use it at once; cleared when a decoder
  // sets n, and used only while they match n.
  mutable MP_EXP_CTX nConstants;
  mutable uint32_t nConstantsState;
};

// Points every member at its storage and sets it to zero.
void RSA_InitKey(RSA_KEY* key);

// Octets of the RSAPublicKey and RSAPrivateKey encodings (0 for a null key).
int32_t RSA_PublicKeySize(const RSA_KEY* key);
int32_t RSA_PrivateKeySize(const RSA_KEY* key);
// Writes the encoding at out (when not null) and returns its length; -1 for
// a null key. Every INTEGER is the member's magnitude in minimal DER; the
// private form's version is 0.
int32_t RSA_EncodePublicKey(const RSA_KEY* key, uint8_t* out);
int32_t RSA_EncodePrivateKey(const RSA_KEY* key, uint8_t* out);

// Read RSAPublicKey into n and e, or RSAPrivateKey into all eight members
// (the version is read, not examined). An INTEGER's sign is ignored. The
// SEQUENCE must hold exactly its INTEGERs, and a value beyond its member's
// capacity fails (a public exponent of 2^32 or more, a modulus above 4800
// bits); leading zero octets do not count. Nonzero on success; on failure
// the members read before the failing element keep their values.
int RSA_DecodePublicKey(RSA_KEY* key, const uint8_t* der, int32_t length);
int RSA_DecodePrivateKey(RSA_KEY* key, const uint8_t* der, int32_t length);

// A new key pair of `bits` bits (RSA_MIN_BITS to 4800) with the odd public
// exponent e >= 3: p and q of bits / 2 and bits - bits / 2 bits, p > q,
// d = e^-1 mod lcm(p - 1, q - 1). 1, or 0 (nothing written) for arguments
// out of range.
inline constexpr int32_t RSA_MIN_BITS = 128;
int RSA_GenerateKey(RSA_KEY* key, int32_t bits, uint32_t e);
// d, dP, dQ and qInv from p, q and e. 1, or 0 when e has no inverse.
int RSA_ComputeCrtValues(RSA_KEY* key);

// result = input^d mod n from p, q, dP, dQ and qInv. 1, or 0 when the key
// has no CRT values.
int RSA_CrtExp(MP_INT* result, const MP_INT* input, const RSA_KEY* key);

// As RSA_GenerateKey, with safe primes p and q ((p - 1) / 2 and (q - 1) / 2
// prime too).
int RSA_GenerateKeySafePrimes(RSA_KEY* key, int32_t bits, uint32_t e);

// Key generators in the manner of ANSI X9.31: p is searched upward from a
// random Xp of bits / 2 bits (q from Xq, of the remaining bits, drawn until
// |Xp - Xq| is large) among the values with p = 1 mod p1 and p = -1 mod p2
// for random 101-bit primes p1 and p2 (q1, q2 for q), until p - 1 is prime
// to e and p passes five Miller-Rabin rounds. Each auxiliary prime that
// out is given for is written there as RSA_X931_AUX_OCTETS big-endian
// octets. 1, or 0 (nothing written) for bits outside RSA_X931_MIN_BITS to
// 4800 or an e as RSA_GenerateKey refuses.
inline constexpr int32_t RSA_X931_AUX_BITS = 101;
inline constexpr int32_t RSA_X931_AUX_OCTETS = 13;
inline constexpr int32_t RSA_X931_MIN_BITS = 512;
int RSA_GenerateKeyX931(RSA_KEY* key, int32_t bits, uint32_t e, uint8_t* p1, uint8_t* p2,
                        uint8_t* q1, uint8_t* q2);
// The same with safe auxiliary primes ((p1 - 1) / 2 prime, and so on).
// p and q themselves cannot be safe primes: p - 1 is a multiple of p1.
int RSA_GenerateKeyX931Safe(RSA_KEY* key, int32_t bits, uint32_t e, uint8_t* p1, uint8_t* p2,
                            uint8_t* q1, uint8_t* q2);
