// The prime family driven by an options record, with its own primality
// test of 20 rounds.
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"

namespace {

using mp::detail::WorkInt;

bool safe(const MP_PRIME_OPTIONS* options) { return (options->flags & MP_PRIME_SAFE) != 0; }

}  // namespace

int MP_PrimeOptions(MP_PRIME_OPTIONS* options, uint32_t flags, const MP_INT* rem,
                    const MP_INT* add) {
  if (flags != MP_PRIME_PLAIN && flags != MP_PRIME_CONGRUENT && flags != MP_PRIME_CONGRUENT_SAFE)
    return 0;
  *options = MP_PRIME_OPTIONS{flags, rem, add};
  return 1;
}

int MP_ProbablePrimeLocal(MP_INT* r, int32_t bits) { return MP_ProbablePrime(r, bits); }

int MP_ProbablePrimeCongruentLocal(MP_INT* r, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  return MP_ProbablePrimeCongruent(r, bits, add, rem);
}

int MP_ProbableSafePrimeLocal(MP_INT* p, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  return MP_ProbableSafePrimeCongruent(p, bits, add, rem);
}

// The base comes from the toolkit's generator, as MP_IsProbablePrime's do:
// bases from the C library's generator, seeded with the time, could be
// foreseen, and reseeding it would disturb its every other user.
int MP_MillerRabinRound(const MP_INT* n) { return MP_IsProbablePrime(n, 1); }

int MP_IsPrimeRand(const MP_INT* n, const MP_PRIME_OPTIONS* options) {
  WorkInt q;
  const bool with_q = options != nullptr && safe(options);
  if (with_q && MP_ShiftRight1(q, n) == 0) return 0;
  for (int round = 0; round < 20; ++round) {
    if (MP_MillerRabinRound(n) == 0) return 0;
    if (with_q && MP_MillerRabinRound(q) == 0) return 0;
  }
  return 1;
}

int MP_GeneratePrimeWithOptions(MP_INT* r, int32_t bits, const MP_PRIME_OPTIONS* options) {
  if (options == nullptr || (options->flags != MP_PRIME_PLAIN && options->add == nullptr)) return 0;
  for (;;) {
    int made = 0;
    switch (options->flags) {
      case MP_PRIME_PLAIN:
        made = MP_ProbablePrimeLocal(r, bits);
        break;
      case MP_PRIME_CONGRUENT:
        made = MP_ProbablePrimeCongruentLocal(r, bits, options->add, options->rem);
        break;
      case MP_PRIME_CONGRUENT_SAFE:
        made = MP_ProbableSafePrimeLocal(r, bits, options->add, options->rem);
        break;
      default:
        return 0;
    }
    if (made == 0) return 0;
    if (MP_IsPrimeRand(r, options) != 0) return 1;
  }
}
