// Probable primes: the small-prime sieve, Miller-Rabin rounds (in time that
// does not follow the candidate, which may be kept as a secret prime),
// Barrett reduction, and the plain, safe and congruence-restricted prime
// searches of the RSA, DSA, Diffie-Hellman and KCDSA key generation.
//
// Functions returning int give 1 for success (or "probably prime") and 0
// otherwise; a search refused for its arguments writes nothing. Searches
// run until they find a prime: they refuse, instead of looping for ever,
// arguments under which no prime of the asked size could come out.
#pragma once

#include <cstdint>

#include "pubkey/mp/mp_int.h"

// The smallest size a search takes: far above the sieve primes (up to
// 17863), with room for many candidates whose r - 1 is free of them too.
inline constexpr int32_t MP_PRIME_MIN_BITS = 64;

// Barrett reduction modulo n > 0 of k bits: u = floor(2^(2k) / n).
int MP_Reciprocal(MP_INT* u, const MP_INT* n);
// r = (x y) mod n for 0 <= x, y < n, with u from MP_Reciprocal(n).
int MP_ModMulReciprocal(MP_INT* r, const MP_INT* x, const MP_INT* y, const MP_INT* n,
                        const MP_INT* u);

// One Miller-Rabin round on odd n > 2 with base a (1 < a < n - 1): 1 when a
// proves n composite, else 0.
int MP_MillerRabinWitness(const MP_INT* a, const MP_INT* n);

// 1 when n passes `rounds` rounds with random bases of n's bit length less
// one (MP_RandomBits); rounds below 1 give 1 without a test. Below 5, and
// even values, are decided without rounds: 2 and 3 are prime, the rest not.
int MP_IsProbablePrime(const MP_INT* n, int32_t rounds);
int MP_IsProbablePrime5(const MP_INT* n);
// The same with bases from MP_RandomBitsFips186.
int MP_IsProbablePrimeFips186(const MP_INT* n, int32_t rounds);
// 1 when, five times in a row, p and (p - 1) / 2 both pass one round.
int MP_IsSafePrime(const MP_INT* p);
int MP_IsSafePrimeFips186(const MP_INT* p);

// Sieved candidates of exactly `bits` bits (bits >= MP_PRIME_MIN_BITS):
// odd, with neither r nor r - 1 divisible by an odd prime up to 17863.
int MP_ProbablePrime(MP_INT* r, int32_t bits);
int MP_ProbablePrimeFips186(MP_INT* r, int32_t bits);
// r = rem mod add (1 mod add when rem is null), neither r nor r - 1
// divisible by an odd small prime. Refused: add zero or of more than
// bits / 2 bits, rem not below add, gcd(rem, add) not 1, or an add whose
// small factors keep r - 1 on a multiple of them (add 6 with rem 1).
int MP_ProbablePrimeCongruent(MP_INT* r, int32_t bits, const MP_INT* add, const MP_INT* rem);
// p = rem mod add for an even add (3 mod add when rem is null), with p and
// q = (p - 1) / 2 free of odd small factors. Refused as above, and for an
// odd add, an even rem, or residues that keep q composite (add 12 with
// rem 5 makes every q even).
int MP_ProbableSafePrimeCongruent(MP_INT* p, int32_t bits, const MP_INT* add, const MP_INT* rem);

// The searches: sieve, then 5 Miller-Rabin rounds (plain primes) or the
// safe-prime test.
int MP_GeneratePrime(MP_INT* r, int32_t bits);
int MP_GenerateSafePrime(MP_INT* r, int32_t bits);
int MP_GeneratePrimeCongruent(MP_INT* r, int32_t bits, const MP_INT* add, const MP_INT* rem);
int MP_GenerateSafePrimeCongruent(MP_INT* p, int32_t bits, const MP_INT* add, const MP_INT* rem);
int MP_GeneratePrimeFips186(MP_INT* r, int32_t bits);
int MP_GenerateSafePrimeFips186(MP_INT* r, int32_t bits);

// The prime family by options record. flags: MP_PRIME_PLAIN, or
// MP_PRIME_CONGRUENT for r = rem mod add, or MP_PRIME_CONGRUENT_SAFE for a
// safe prime p = rem mod add with q = (p - 1) / 2 (add even). The record
// holds the caller's add and rem (rem may be null: 1, or 3 for the safe
// flag).
inline constexpr uint32_t MP_PRIME_PLAIN = 0;
inline constexpr uint32_t MP_PRIME_CONGRUENT = 32;
inline constexpr uint32_t MP_PRIME_SAFE = 16;
inline constexpr uint32_t MP_PRIME_CONGRUENT_SAFE = MP_PRIME_CONGRUENT | MP_PRIME_SAFE;

struct MP_PRIME_OPTIONS {
  uint32_t flags;
  const MP_INT* rem;
  const MP_INT* add;
};

// Fills an options record; 0 for flags other than the three above.
int MP_PrimeOptions(MP_PRIME_OPTIONS* options, uint32_t flags, const MP_INT* rem,
                    const MP_INT* add);
// The sieve of each kind, as MP_ProbablePrime, MP_ProbablePrimeCongruent
// and MP_ProbableSafePrimeCongruent (the safe one gives p of `bits` bits).
int MP_ProbablePrimeLocal(MP_INT* r, int32_t bits);
int MP_ProbablePrimeCongruentLocal(MP_INT* r, int32_t bits, const MP_INT* add, const MP_INT* rem);
int MP_ProbableSafePrimeLocal(MP_INT* p, int32_t bits, const MP_INT* add, const MP_INT* rem);
// One Miller-Rabin round on n with a random base (as MP_IsProbablePrime's):
// 1 when n passes (probably prime), 0 when the base proves it composite.
// Values the rounds cannot take are decided as MP_IsProbablePrime does.
int MP_MillerRabinRound(const MP_INT* n);
// 20 rounds of MP_MillerRabinRound on n, and with the safe flag also on
// (n - 1) / 2. 1 when all pass.
int MP_IsPrimeRand(const MP_INT* n, const MP_PRIME_OPTIONS* options);
// Sieved candidates of the options' kind until one passes MP_IsPrimeRand.
// Refused (0) as the sieve of that kind refuses its arguments.
int MP_GeneratePrimeWithOptions(MP_INT* r, int32_t bits, const MP_PRIME_OPTIONS* options);
