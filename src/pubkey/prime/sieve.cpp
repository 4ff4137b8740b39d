// The small-prime sieve. A candidate's residues modulo the odd small primes
// are computed once; its successors value + j x step are then tested on
// the residues alone, so one candidate costs one multiprecision step.
#include <array>
#include <initializer_list>
#include <optional>

#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"
#include "pubkey/prime/small_primes_internal.h"

namespace {

using mp::detail::WorkInt;
using prime::detail::kOddPrimeCount;
using prime::detail::kOddPrimes;
using RandomSource = int (*)(MP_INT* r, int32_t bits, int twoTop, int odd);

// Successors tried before a fresh random start.
constexpr uint32_t kMaxSteps = 1u << 20;

// One arithmetic progression value + j x step under the sieve: blocked at
// j when an odd small prime divides its term (or, with avoidOne, the term
// less one).
class Track {
 public:
  Track(const MP_INT* value, const MP_INT* step, bool avoidOne) : avoidOne_(avoidOne) {
    for (std::size_t i = 0; i < kOddPrimeCount; ++i) {
      start_[i] = static_cast<uint16_t>(MP_ModWord(value, kOddPrimes[i]));
      step_[i] = static_cast<uint16_t>(MP_ModWord(step, kOddPrimes[i]));
    }
  }

  bool blocked(std::size_t i, uint32_t j) const {
    const auto r = static_cast<uint32_t>((start_[i] + uint64_t{j} * step_[i]) % kOddPrimes[i]);
    return r == 0 || (avoidOne_ && r == 1);
  }
  // Blocked at every j by a prime that divides the step.
  bool stuck() const {
    for (std::size_t i = 0; i < kOddPrimeCount; ++i) {
      if (step_[i] == 0 && blocked(i, 0)) return true;
    }
    return false;
  }

 private:
  std::array<uint16_t, kOddPrimeCount> start_;
  std::array<uint16_t, kOddPrimeCount> step_;
  bool avoidOne_;
};

// The first j at which no track is blocked.
std::optional<uint32_t> first_clear(std::initializer_list<const Track*> tracks) {
  for (uint32_t j = 0; j < kMaxSteps; ++j) {
    bool clear = true;
    for (std::size_t i = 0; clear && i < kOddPrimeCount; ++i) {
      for (const Track* t : tracks) {
        if (t->blocked(i, j)) {
          clear = false;
          break;
        }
      }
    }
    if (clear) return j;
  }
  return std::nullopt;
}

// r = r + j x step.
bool advance(MP_INT* r, uint32_t j, const MP_INT* step) {
  WorkInt t;
  return MP_SetWord(t, j) != 0 && MP_Mul(t, t, step) != 0 && MP_Add(r, r, t) != 0;
}

// r = r - (r mod m) + residue.
bool align(MP_INT* r, const MP_INT* m, const MP_INT* residue) {
  WorkInt t;
  return MP_Mod(t, r, m) != 0 && MP_Sub(r, r, t) != 0 && MP_Add(r, r, residue) != 0;
}

bool coprime(const MP_INT* a, const MP_INT* b) {
  WorkInt g;
  return MP_Gcd(g, a, b) != 0 && MP_BitLength(g) == 1;
}

bool has_bits(const MP_INT* r, int32_t bits) { return MP_BitLength(r) == bits && r->sign == 0; }

// The arguments of a search on residues mod add: add nonzero and small
// enough to leave many terms of `bits` bits, rem below it and prime to it.
bool usable_progression(int32_t bits, const MP_INT* add, const MP_INT* rem) {
  const int32_t addBits = MP_BitLength(add);
  return bits >= MP_PRIME_MIN_BITS && addBits > 0 && add->sign == 0 && addBits <= bits / 2 &&
         rem->sign == 0 && MP_CompareMagnitude(rem, add) < 0 && coprime(rem, add);
}

int sieved(MP_INT* r, int32_t bits, RandomSource random) {
  if (bits < MP_PRIME_MIN_BITS) return 0;
  WorkInt candidate, two;
  MP_SetWord(two, 2);
  for (;;) {
    if (random(candidate, bits, 1, 1) == 0) return 0;
    const Track track(candidate, two, true);
    const std::optional<uint32_t> j = first_clear({&track});
    if (j && advance(candidate, *j, two) && has_bits(candidate, bits)) return MP_Copy(r, candidate);
  }
}

}  // namespace

int MP_ProbablePrime(MP_INT* r, int32_t bits) { return sieved(r, bits, MP_RandomBits); }

int MP_ProbablePrimeFips186(MP_INT* r, int32_t bits) {
  return sieved(r, bits, MP_RandomBitsFips186);
}

int MP_ProbablePrimeCongruent(MP_INT* r, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  WorkInt one, residue;
  MP_SetWord(one, 1);
  MP_Copy(residue, rem != nullptr ? rem : one.get());
  if (!usable_progression(bits, add, residue)) return 0;
  WorkInt candidate;
  MP_Copy(candidate, residue);
  if (Track(candidate, add, true).stuck()) return 0;
  for (;;) {
    if (MP_RandomBits(candidate, bits, 0, 1) == 0 || !align(candidate, add, residue)) return 0;
    const Track track(candidate, add, true);
    const std::optional<uint32_t> j = first_clear({&track});
    if (j && advance(candidate, *j, add) && has_bits(candidate, bits)) return MP_Copy(r, candidate);
  }
}

int MP_ProbableSafePrimeCongruent(MP_INT* p, int32_t bits, const MP_INT* add, const MP_INT* rem) {
  if (MP_TestBit(add, 0) != 0 || (rem != nullptr && MP_TestBit(rem, 0) == 0)) return 0;
  WorkInt qadd, qrem, pm;
  MP_ShiftRight1(qadd, add);
  if (rem != nullptr) {
    MP_ShiftRight1(qrem, rem);
  } else {
    MP_SetWord(qrem, 1);
  }
  // p = 2q + 1 runs through rem mod add as q runs through qrem mod qadd.
  MP_ShiftLeft1(pm, qrem);
  MP_AddWord(pm, pm, 1);
  MP_Mod(pm, pm, add);
  if (!usable_progression(bits, add, pm) || !coprime(qrem, qadd) || Track(pm, add, false).stuck() ||
      Track(qrem, qadd, false).stuck()) {
    return 0;
  }
  WorkInt q, candidate;
  for (;;) {
    if (MP_RandomBits(q, bits - 1, 0, 1) == 0 || !align(q, qadd, qrem)) return 0;
    MP_ShiftLeft1(candidate, q);
    MP_AddWord(candidate, candidate, 1);
    const Track pTrack(candidate, add, false);
    const Track qTrack(q, qadd, false);
    const std::optional<uint32_t> j = first_clear({&pTrack, &qTrack});
    if (j && advance(candidate, *j, add) && has_bits(candidate, bits)) return MP_Copy(p, candidate);
  }
}
