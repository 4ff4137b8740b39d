// Key generation in the manner of ANSI X9.31: primes p with large prime
// factors p1 of p - 1 and p2 of p + 1, searched from random starting
// values.
#include <algorithm>

#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"
#include "pubkey/rsa/rsa_key.h"
#include "pubkey/rsa/rsa_keygen_internal.h"

namespace {

using mp::detail::WorkInt;
using AuxSearch = int (*)(MP_INT* r, int32_t bits);

// R with R = 1 mod a1 and R = -1 mod a2, in [0, a1 a2).
void crt_residue(MP_INT* r, const MP_INT* a1, const MP_INT* a2, const MP_INT* m) {
  WorkInt inv1, inv2, t1, t2;
  MP_ModInverse(inv2, a2, a1);
  MP_ModInverse(inv1, a1, a2);
  MP_Mul(t1, inv2, a2);
  MP_Mul(t2, inv1, a1);
  MP_Sub(r, t1, t2);
  MP_Mod(r, r, m);
  if (r->sign != 0 && r->used > 0) MP_Add(r, r, m);
}

// The first odd y >= x in the class of crt_residue, then upward in steps
// of 2 a1 a2 (which keep the class and the parity), until y - 1 is prime
// to e and y passes five rounds. false when y outgrows `bits`.
bool search_prime(MP_INT* y, const MP_INT* x, const MP_INT* a1, const MP_INT* a2, const MP_INT* e,
                  int32_t bits) {
  WorkInt m, r, offset, step;
  MP_Mul(m, a1, a2);
  crt_residue(r, a1, a2, m);
  MP_Mod(offset, x, m);
  MP_Sub(offset, r, offset);
  if (offset.get()->sign != 0 && offset.get()->used > 0) MP_Add(offset, offset, m);
  MP_Add(y, x, offset);
  if (MP_TestBit(y, 0) == 0) MP_Add(y, y, m);
  MP_ShiftLeft1(step, m);
  for (; MP_BitLength(y) == bits; MP_Add(y, y, step)) {
    if (rsa::detail::minus_one_prime_to(y, e) && MP_IsProbablePrime(y, 5) != 0) return true;
  }
  return false;
}

// Whether d divides y + delta (delta 1 or -1).
bool divides(const MP_INT* d, const MP_INT* y, int delta) {
  WorkInt t, rem;
  if (delta > 0) {
    MP_Copy(t, y);
    MP_AddWord(t, t, 1);
  } else {
    MP_SubWord(t, y, 1);
  }
  MP_Mod(rem, t, d);
  return MP_BitLength(rem) == 0;
}

// |a - b| has a nonzero word at `index`.
bool far_apart(const MP_INT* a, const MP_INT* b, int32_t index) {
  WorkInt diff;
  MP_Sub(diff, a, b);
  return diff.get()->used > index && diff.get()->words[index] != 0;
}

void write_aux(uint8_t* out, const MP_INT* a) {
  if (out == nullptr) return;
  uint8_t octets[RSA_X931_AUX_OCTETS + 4] = {};
  const int32_t n = std::min(MP_ToOctets(octets, a), RSA_X931_AUX_OCTETS);
  std::fill(out, out + RSA_X931_AUX_OCTETS - n, uint8_t{0});
  std::copy(octets, octets + n, out + RSA_X931_AUX_OCTETS - n);
}

int generate_x931(RSA_KEY* key, int32_t bits, uint32_t e, AuxSearch aux, uint8_t* const out[4]) {
  if (key == nullptr || bits < RSA_X931_MIN_BITS || bits > 32 * RSA_MODULUS_WORDS || e < 3 ||
      e % 2 == 0)
    return 0;
  const int32_t pBits = bits / 2;
  const int32_t qBits = bits - pBits;
  MP_SetWord(&key->e, e);
  WorkInt p1, p2, q1, q2, xp, xq;
  for (;;) {
    aux(p1, RSA_X931_AUX_BITS);
    aux(p2, RSA_X931_AUX_BITS);
    aux(q1, RSA_X931_AUX_BITS);
    aux(q2, RSA_X931_AUX_BITS);
    MP_RandomBitsFips186(xp, pBits, 1, 1);
    do {
      MP_RandomBitsFips186(xq, qBits, 1, 1);
    } while (!far_apart(xp, xq, (pBits - 100) / 32));
    if (!search_prime(&key->p, xp, p1, p2, &key->e, pBits) ||
        !search_prime(&key->q, xq, q1, q2, &key->e, qBits) ||
        MP_CompareMagnitude(&key->p, &key->q) == 0)
      continue;
    break;
  }
  // The classes hold by construction; a prime outside them would be a
  // fault of the search, never a key.
  if (!divides(p1, &key->p, -1) || !divides(p2, &key->p, 1) || !divides(q1, &key->q, -1) ||
      !divides(q2, &key->q, 1))
    return 0;
  // p is the larger prime after generation: its factors go with it.
  const bool swap = MP_CompareMagnitude(&key->q, &key->p) > 0;
  if (rsa::detail::complete_key(key) == 0) return 0;
  const MP_INT* order[4] = {p1, p2, q1, q2};
  if (swap) {
    std::swap(order[0], order[2]);
    std::swap(order[1], order[3]);
  }
  for (int i = 0; i < 4; ++i) write_aux(out[i], order[i]);
  return 1;
}

}  // namespace

int RSA_GenerateKeyX931(RSA_KEY* key, int32_t bits, uint32_t e, uint8_t* p1, uint8_t* p2,
                        uint8_t* q1, uint8_t* q2) {
  uint8_t* const out[4] = {p1, p2, q1, q2};
  return generate_x931(key, bits, e, MP_GeneratePrimeFips186, out);
}

int RSA_GenerateKeyX931Safe(RSA_KEY* key, int32_t bits, uint32_t e, uint8_t* p1, uint8_t* p2,
                            uint8_t* q1, uint8_t* q2) {
  uint8_t* const out[4] = {p1, p2, q1, q2};
  return generate_x931(key, bits, e, MP_GenerateSafePrimeFips186, out);
}
