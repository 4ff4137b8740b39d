// The prime searches: sieved candidates until one passes the rounds.
#include "pubkey/prime/prime.h"

namespace {

template <class Test, class Candidate>
int search(MP_INT* r, Test passes, Candidate candidate) {
  // The number of tries has no bound. r is also the work area, so a rejected candidate stays there
  // until the next one overwrites it.
  for (;;) {
    // A candidate that cannot be made ends the search with 0; only a failed test leads to another
    // try.
    if (candidate(r) == 0) return 0;
    if (passes(r) != 0) return 1;
  }
}

int five_rounds_fips186(const MP_INT* x) { return MP_IsProbablePrimeFips186(x, 5); }

}  // namespace

int MP_GeneratePrime(MP_INT* r, int32_t bits) {
  return search(r, MP_IsProbablePrime5, [bits](MP_INT* x) { return MP_ProbablePrime(x, bits); });
}

int MP_GenerateSafePrime(MP_INT* r, int32_t bits) {
  // The plain sieve serves here too, as it also keeps r - 1 free of small odd factors.
  return search(r, MP_IsSafePrime, [bits](MP_INT* x) { return MP_ProbablePrime(x, bits); });
}

int MP_GeneratePrimeCongruent(MP_INT* r, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  // The lambda holds the pointers and reads add and rem again on each try, so r must be neither of
  // them.
  return search(r, MP_IsProbablePrime5,
                [=](MP_INT* x) { return MP_ProbablePrimeCongruent(x, bits, add, rem); });
}

int MP_GenerateSafePrimeCongruent(MP_INT* p, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  return search(p, MP_IsSafePrime,
                [=](MP_INT* x) { return MP_ProbableSafePrimeCongruent(x, bits, add, rem); });
}

int MP_GeneratePrimeFips186(MP_INT* r, int32_t bits) {
  return search(r, five_rounds_fips186,
                [bits](MP_INT* x) { return MP_ProbablePrimeFips186(x, bits); });
}

int MP_GenerateSafePrimeFips186(MP_INT* r, int32_t bits) {
  return search(r, MP_IsSafePrimeFips186,
                [bits](MP_INT* x) { return MP_ProbablePrimeFips186(x, bits); });
}
