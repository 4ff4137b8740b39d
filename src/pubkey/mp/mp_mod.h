// Modular arithmetic over MP_INT: remainders, modular sums, differences,
// products and inverses, remainder by a small word, Montgomery reduction and
// modular exponentiation.
//
// Functions returning int give 1 when they wrote their result and 0 when
// they refused; a refused call leaves its destination as it was. A modulus
// is refused when it is zero. r may be the same record as an operand.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"

// The largest modulus of the Montgomery context and of exponentiation, in
// words (4800 bits).
inline constexpr int32_t MP_MONT_MAX_WORDS = 150;

// Montgomery context of one odd modulus m; R = 2^bits with bits = 32 x the
// word count of m. The record holds the storage of its own values, so it is
// filled in place by MP_MontSetup and never copied.
struct MP_MONT_CTX {
  int32_t bits;
  MP_INT RR;        // R^2 mod m
  MP_INT N;         // m
  uint32_t mprime;  // m x mprime = -1 (mod 2^32)
  uint32_t rrWords[MP_MONT_MAX_WORDS];
  uint32_t nWords[MP_MONT_MAX_WORDS];
};

// r = a mod m, truncated: a negative a gives a remainder <= 0.
int MP_Mod(MP_INT* r, const MP_INT* a, const MP_INT* m);
// r = (a + b) mod m (signed sum, truncated remainder).
int MP_AddMod(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m);
// For 0 <= a, b < m: r = a - b when a >= b, else m - (b - a), computed at
// m's width with the correction chosen by a mask (a nonce minus a
// challenge passes through here). Operands outside that range are taken
// as signed values, in time that follows them.
int MP_SubMod(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m);
// r = (a x b) mod m, truncated, without reducing a and b first; a square
// when a and b are the same record.
int MP_ModMul(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m);
// r = a^2 mod m.
int MP_ModSqr(MP_INT* r, const MP_INT* a, const MP_INT* m);
// For a, m >= 0: r = a^-1 mod m and 1; when gcd(a, m) is not 1, r = zero
// and 0. A negative a or m, or a zero m, leaves r untouched (0).
// For an odd m (every modulus a secret is inverted by: prime orders, RSA
// primes) the time depends only on m's size: a is read at m's width (an a
// longer than m is reduced first, its length showing) and inverted by a
// fixed number of divsteps. An even m takes extended Euclid, whose time
// follows both values: for public ones only.
int MP_ModInverse(MP_INT* r, const MP_INT* a, const MP_INT* m);
// |a| mod w; 0 for w = 0.
uint32_t MP_ModWord(const MP_INT* a, uint32_t w);

// r = g^e mod |m| in [0, |m|) for e >= 0, m of at most MP_MONT_MAX_WORDS
// words. A base outside [0, |m|) is first reduced to its residue there.
// 0 for e < 0. The exponent is taken as a secret of at most m's length
// (see MP_ModExpSecret).
int MP_ModExp(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m);
// The same; the name of the callers that hand over an unreduced base.
int MP_ModExpReduce(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m);

// The same, with the caller saying what the exponent is.
// A secret exponent (a private exponent, a nonce, a private value) comes
// with `bits`, a public bound of its length such as the bit length of the
// group order: the work done, and the memory it reads, are the same for
// every exponent within the bound, so the time tells nothing of its bits
// or of its length. An exponent beyond the bound is taken whole, its
// length then showing.
int MP_ModExpSecret(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m, int32_t bits);
// A public exponent (a public exponent of RSA, the scalars of a
// verification): the fast method, whose time follows the exponent's bits.
int MP_ModExpPublic(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_INT* m);
// r = g1^e1 g2^e2 mod |m| for public exponents (the scalars of a
// verification): both exponents are walked together, the squarings shared,
// for about the cost of one exponentiation. 1, or 0 as MP_ModExpPublic.
int MP_ModExpPublicJoint(MP_INT* r, const MP_INT* g1, const MP_INT* e1, const MP_INT* g2,
                         const MP_INT* e2, const MP_INT* m);

// What exponentiation modulo one public odd modulus can keep between calls
// (R^2 mod m, whose long division costs a third of an exponentiation by
// 65537): a key holds one for its modulus. Plain words, filled by
// MP_ExpSetup; words is 0 while it is empty.
struct MP_EXP_CTX {
  int32_t words;
  uint32_t m[MP_MONT_MAX_WORDS];
  uint32_t rr[MP_MONT_MAX_WORDS];
};

// Fills ctx for an odd m > 0 of at most MP_MONT_MAX_WORDS words: 1, or 0
// with ctx left empty. The last few moduli are remembered process-wide, so
// m must be public (a modulus of a public key).
int MP_ExpSetup(MP_EXP_CTX* ctx, const MP_INT* m);
// Whether ctx was filled for |m|.
bool MP_ExpFor(const MP_EXP_CTX* ctx, const MP_INT* m);
// As MP_ModExpPublic and MP_ModExpPublicJoint modulo ctx's m (a filled ctx).
int MP_ModExpPublicCtx(MP_INT* r, const MP_INT* g, const MP_INT* e, const MP_EXP_CTX* ctx);
int MP_ModExpPublicJointCtx(MP_INT* r, const MP_INT* g1, const MP_INT* e1, const MP_INT* g2,
                            const MP_INT* e2, const MP_EXP_CTX* ctx);

// Fills ctx for an odd m > 0 of at most MP_MONT_MAX_WORDS words (0 else).
int MP_MontSetup(MP_MONT_CTX* ctx, const MP_INT* m);
// r = t x R^-1 mod m for |t| < R^2, sign of t.
int MP_MontReduce(MP_INT* r, const MP_INT* t, const MP_MONT_CTX* ctx);
// r = a x b x R^-1 mod m (a square when a and b are the same record), for
// a x b < R^2.
int MP_MontMul(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_MONT_CTX* ctx);

// Modular products whose operands are reduced first: a (ReduceA), b
// (ReduceB) or both (ReduceBoth; one reduction when a and b are the same
// record), then as MP_ModMul. The results equal MP_ModMul's; the reduction
// keeps the product within the work areas when an operand is much longer
// than m.
int MP_ModMulReduceA(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m);
int MP_ModMulReduceB(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m);
int MP_ModMulReduceBoth(MP_INT* r, const MP_INT* a, const MP_INT* b, const MP_INT* m);
// r = (a mod m)^2 mod m.
int MP_ModSqrReduce(MP_INT* r, const MP_INT* a, const MP_INT* m);

// Standard output: the first 20 octets of a's words in memory order (the
// low octet of word 0 first; fewer when its storage is shorter) as "%02X"
// each, then a line end.
void MP_PrintWords(const MP_INT* a);
