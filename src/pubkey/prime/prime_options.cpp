// The prime family driven by an options record, with its own primality
// test whose bases come from the C library's generator.
#include <cstdlib>
#include <ctime>

#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"

namespace {

using mp::detail::WorkInt;

bool safe(const MP_PRIME_OPTIONS* options) { return (options->flags & MP_PRIME_SAFE) != 0; }

// Two 16-bit draws of the C library's generator per word.
uint32_t c_library_word() {
  const auto high = static_cast<uint32_t>(std::rand()) & 0xFFFFu;  // NOLINT(cert-msc30-c)
  const auto low = static_cast<uint32_t>(std::rand()) & 0xFFFFu;   // NOLINT(cert-msc30-c)
  return (high << 16) | low;
}

// A base in [2, n - 2] for n > 4: random words of n's length reduced
// modulo n - 3, plus 2.
bool c_library_base(MP_INT* a, const MP_INT* n) {
  WorkInt span;
  if (MP_SubWord(span, n, 3) == 0) return false;
  const int32_t words = n->used;
  for (int32_t i = 0; i < words; ++i) a->words[i] = c_library_word();
  a->used = words;
  a->sign = 0;
  while (a->used > 0 && a->words[a->used - 1] == 0) --a->used;
  return MP_Mod(a, a, span) != 0 && MP_AddWord(a, a, 2) != 0;
}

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

int MP_MillerRabinRound(const MP_INT* n) {
  // Small and even values, which have no base to draw, are decided whole.
  if (MP_BitLength(n) <= 3 || MP_TestBit(n, 0) == 0 || n->sign != 0)
    return MP_IsProbablePrime(n, 1);
  WorkInt a;
  if (!c_library_base(a, n)) return 0;
  return MP_MillerRabinWitness(a, n) != 0 ? 0 : 1;
}

int MP_IsPrimeRand(const MP_INT* n, const MP_PRIME_OPTIONS* options) {
  std::srand(static_cast<unsigned>(std::time(nullptr)) + 100u);  // NOLINT(cert-msc32-c)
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
