// The prime searches: sieved candidates until one passes the rounds.
#include "pubkey/prime/prime.h"

namespace {

template <class Candidate, class Test>
int search(MP_INT* r, Candidate candidate, Test passes) {
  for (;;) {
    if (candidate(r) == 0) return 0;
    if (passes(r) != 0) return 1;
  }
}

}  // namespace

int MP_GeneratePrime(MP_INT* r, int32_t bits) {
  return search(r, [bits](MP_INT* x) { return MP_ProbablePrime(x, bits); }, MP_IsProbablePrime5);
}

int MP_GenerateSafePrime(MP_INT* r, int32_t bits) {
  return search(r, [bits](MP_INT* x) { return MP_ProbablePrime(x, bits); }, MP_IsSafePrime);
}

int MP_GeneratePrimeCongruent(MP_INT* r, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  return search(r, [=](MP_INT* x) { return MP_ProbablePrimeCongruent(x, bits, add, rem); }, MP_IsProbablePrime5);
}

int MP_GenerateSafePrimeCongruent(MP_INT* p, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  return search(p, [=](MP_INT* x) { return MP_ProbableSafePrimeCongruent(x, bits, add, rem); }, MP_IsSafePrime);
}

int MP_GeneratePrimeFips186(MP_INT* r, int32_t bits) {
  return search(
      r, [bits](MP_INT* x) { return MP_ProbablePrimeFips186(x, bits); },
      [](const MP_INT* x) { return MP_IsProbablePrimeFips186(x, 5); });
}

int MP_GenerateSafePrimeFips186(MP_INT* r, int32_t bits) {
  return search(r, [bits](MP_INT* x) { return MP_ProbablePrimeFips186(x, bits); }, MP_IsSafePrimeFips186);
}
