// Miller-Rabin rounds: a^(n-1) mod n by left-to-right square-and-multiply
// with Barrett products, where any square that is 1 from a root other than
// 1 and n - 1, or a final value other than 1, proves n composite.
#include "pubkey/mp/mp_internal.h"
#include "pubkey/prime/barrett_internal.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"

namespace {

using mp::detail::WorkInt;
using prime::detail::Barrett;
using BaseSource = int (*)(MP_INT* r, int32_t bits, int twoTop, int odd);

bool is_one(const MP_INT* a) { return MP_BitLength(a) == 1; }

enum class Verdict { kPrime, kComposite, kOpen };

// Values that the rounds cannot take: below 4, even, or negative.
Verdict decide_without_rounds(const MP_INT* n) {
  const int32_t bits = MP_BitLength(n);
  if (bits == 0 || (n->sign != 0 && n->used > 0)) return Verdict::kComposite;
  if (bits <= 2) return n->words[0] >= 2 ? Verdict::kPrime : Verdict::kComposite;
  return MP_TestBit(n, 0) == 0 ? Verdict::kComposite : Verdict::kOpen;
}

bool witness(const MP_INT* a, const MP_INT* n, Barrett& barrett) {
  WorkInt nm1, d, x;
  MP_SubWord(nm1, n, 1);
  MP_SetWord(d, 1);
  for (int32_t i = MP_BitLength(nm1) - 1; i >= 0; --i) {
    MP_Copy(x, d);
    if (!barrett.mul(d, x, x)) return true;
    if (is_one(d) && !is_one(x) && MP_CompareMagnitude(x, nm1) != 0) return true;
    if (MP_TestBit(nm1, i) != 0 && !barrett.mul(d, d, a)) return true;
  }
  return !is_one(d);
}

int probable_prime(const MP_INT* n, int32_t rounds, BaseSource base) {
  if (rounds < 1) return 1;
  switch (decide_without_rounds(n)) {
    case Verdict::kPrime:
      return 1;
    case Verdict::kComposite:
      return 0;
    case Verdict::kOpen:
      break;
  }
  Barrett barrett(n);
  if (!barrett.ok()) return 0;
  WorkInt a;
  for (int32_t round = 0; round < rounds; ++round) {
    if (base(a, MP_BitLength(n) - 1, 0, 0) == 0 || witness(a, n, barrett)) return 0;
  }
  return 1;
}

int safe_prime(const MP_INT* p, BaseSource base) {
  WorkInt q;
  if (MP_ShiftRight1(q, p) == 0) return 0;
  for (int i = 0; i < 5; ++i) {
    if (probable_prime(p, 1, base) == 0 || probable_prime(q, 1, base) == 0) return 0;
  }
  return 1;
}

}  // namespace

int MP_MillerRabinWitness(const MP_INT* a, const MP_INT* n) {
  Barrett barrett(n);
  return !barrett.ok() || witness(a, n, barrett) ? 1 : 0;
}

int MP_IsProbablePrime(const MP_INT* n, int32_t rounds) {
  return probable_prime(n, rounds, MP_RandomBits);
}

int MP_IsProbablePrime5(const MP_INT* n) { return MP_IsProbablePrime(n, 5); }

int MP_IsProbablePrimeFips186(const MP_INT* n, int32_t rounds) {
  return probable_prime(n, rounds, MP_RandomBitsFips186);
}

int MP_IsSafePrime(const MP_INT* p) { return safe_prime(p, MP_RandomBits); }

int MP_IsSafePrimeFips186(const MP_INT* p) { return safe_prime(p, MP_RandomBitsFips186); }
