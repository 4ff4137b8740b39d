// Multiprecision integers: the one big-integer type of the public-key
// library, with conversion to and from octets, comparison, shifts, signed
// and unsigned addition and subtraction, multiplication, division with
// remainder, gcd and lcm.
//
// An MP_INT never owns memory: its words point at storage inside the record
// that holds it (a key record, a state record, a routine's work area), and
// `capacity` says how many words that storage has. No operation writes past
// it: an operation whose result would not fit returns 0 and leaves its
// destination as it was. Nothing here allocates.
//
// Values are kept in normal form: the top word (index used - 1) is nonzero,
// and zero is used 0 with sign 0. Inputs are read leniently: a one-word
// zero, a negative zero or high zero words still read as the value they
// write, so both zero forms compare equal.
#pragma once

#include <cstdint>

struct MP_INT {
  uint32_t sign;     // 0 non-negative, 1 negative
  int32_t used;      // words in use
  uint32_t* words;   // least significant word first; storage of the owner
  int32_t capacity;  // words available at `words`
};

// The largest value, in words, that an operation computes through its own
// work areas (products of two 150-word record values). Operands or results
// beyond it are refused.
inline constexpr int32_t MP_MAX_WORK_WORDS = 300;

// Points a at storage of `capacity` words and sets it to zero.
void MP_Init(MP_INT* a, uint32_t* storage, int32_t capacity);

// Results: the functions that return int give 1 when they wrote their
// result and 0 when they refused (a result beyond the destination's
// capacity, or an argument outside the domain stated); a refused call
// changes nothing. r may be the same record as an operand everywhere.

// r = a.
int MP_Copy(MP_INT* r, const MP_INT* a);
// r = w (sign 0).
int MP_SetWord(MP_INT* r, uint32_t w);
// r = the big-endian octets (sign 0). A negative length is refused.
int MP_FromOctets(MP_INT* r, const uint8_t* bytes, int32_t length);
// Writes |a| as big-endian octets without leading zeros and returns their
// count, (MP_BitLength(a) + 7) / 8; nothing for zero. out must have room.
int32_t MP_ToOctets(uint8_t* out, const MP_INT* a);

// Significant bits of |a|; 0 for zero.
int32_t MP_BitLength(const MP_INT* a);
// Bit i of |a|; 0 for a negative i or one beyond the value.
int MP_TestBit(const MP_INT* a, int32_t i);
// In place, keeps the low n bits of |a|. Returns 0 and changes nothing when
// the value has no word above word n/32 to drop (n/32 >= used) or n < 0.
int MP_TruncateBits(MP_INT* a, int32_t n);

// |a| against |b|: the difference of the word counts when they differ
// (any integer of the right sign), else 1, 0 or -1.
int MP_CompareMagnitude(const MP_INT* a, const MP_INT* b);
// Signed a against b: 1, 0 or -1.
int MP_Compare(const MP_INT* a, const MP_INT* b);

// |r| = |a| + w, sign of a.
int MP_AddWord(MP_INT* r, const MP_INT* a, uint32_t w);
// |r| = |a| - w, sign of a; refused when |a| < w.
int MP_SubWord(MP_INT* r, const MP_INT* a, uint32_t w);
// |r| = |a| + |b|; r keeps its sign (sign 0 for a zero result).
int MP_AddMagnitude(MP_INT* r, const MP_INT* a, const MP_INT* b);
// |r| = |a| - |b| for |a| >= |b| (refused otherwise); r keeps its sign
// (sign 0 for a zero result).
int MP_SubMagnitude(MP_INT* r, const MP_INT* a, const MP_INT* b);
// Signed r = a + b and r = a - b.
int MP_Add(MP_INT* r, const MP_INT* a, const MP_INT* b);
int MP_Sub(MP_INT* r, const MP_INT* a, const MP_INT* b);

// |r| = |a| x 2, |a| / 2 (floor), |a| x 2^n, |a| / 2^n (floor); sign of a.
// A negative n is refused.
int MP_ShiftLeft1(MP_INT* r, const MP_INT* a);
int MP_ShiftRight1(MP_INT* r, const MP_INT* a);
int MP_ShiftLeft(MP_INT* r, const MP_INT* a, int32_t n);
int MP_ShiftRight(MP_INT* r, const MP_INT* a, int32_t n);

// r = a x b (sign a.sign xor b.sign) and r = a x a (sign 0).
int MP_Mul(MP_INT* r, const MP_INT* a, const MP_INT* b);
int MP_Sqr(MP_INT* r, const MP_INT* a);

// Truncated division: a = q x d + rem with |rem| < |d|, q.sign = a.sign xor
// d.sign, rem.sign = a.sign. Either output may be null. Returns 0 and writes
// nothing when d is zero or an output would not fit.
int MP_DivMod(MP_INT* q, MP_INT* rem, const MP_INT* a, const MP_INT* d);

// r = gcd(|a|, |b|); gcd(0, 0) = 0. The gcd and lcm take time that follows
// their operands: for public values (the RSA key generation's, which are
// secret, are in mp_secret_internal.h).
int MP_Gcd(MP_INT* r, const MP_INT* a, const MP_INT* b);
// The same for operands given the larger first (|a| >= |b|), as MP_Gcd
// hands them on; the result does not depend on the order.
int MP_GcdOrdered(MP_INT* r, const MP_INT* a, const MP_INT* b);
// r = a x b / gcd(a, b) (sign a.sign xor b.sign); lcm(0, 0) = 0.
int MP_Lcm(MP_INT* r, const MP_INT* a, const MP_INT* b);

// Word-level primitives on raw arrays of n >= 1 words.
// r[0..n-1] = a[0..n-1] x w; returns the carry word.
uint32_t MP_MulWords(uint32_t* r, const uint32_t* a, int32_t n, uint32_t w);
// r[0..n-1] += a[0..n-1] x w; returns the carry word.
uint32_t MP_MulAddWords(uint32_t* r, const uint32_t* a, int32_t n, uint32_t w);
// r[2i], r[2i + 1] = low and high word of a[i] squared.
void MP_SqrWords(uint32_t* r, const uint32_t* a, int32_t n);
// Quotient of the two-word value (h, l) by d, h reduced by d once first:
// exact when h < 2d. All ones when d is 0.
uint32_t MP_DivWords(uint32_t h, uint32_t l, uint32_t d);
