// Key-pair generation and the CRT values of a key.
#include <utility>

#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"
#include "pubkey/rsa/rsa_key.h"
#include "pubkey/rsa/rsa_keygen_internal.h"

namespace {

using mp::detail::WorkInt;

bool is_one(const MP_INT* a) { return MP_BitLength(a) == 1; }

using PrimeSearch = int (*)(MP_INT* r, int32_t bits);

// A prime of `bits` bits whose p - 1 is prime to e.
void prime_for(MP_INT* p, int32_t bits, const MP_INT* e, PrimeSearch search) {
  WorkInt pm1, g;
  do {
    search(p, bits);
    MP_SubWord(pm1, p, 1);
    MP_Gcd(g, pm1, e);
  } while (!is_one(g));
}

int generate_with(RSA_KEY* key, int32_t bits, uint32_t e, PrimeSearch search) {
  // An even e (or 1) has no inverse modulo the even p - 1: no prime would
  // ever be accepted.
  if (key == nullptr || bits < RSA_MIN_BITS || bits > 32 * RSA_MODULUS_WORDS || e < 3 || e % 2 == 0)
    return 0;
  MP_SetWord(&key->e, e);
  prime_for(&key->p, bits / 2, &key->e, search);
  do {
    prime_for(&key->q, bits - bits / 2, &key->e, search);
  } while (MP_CompareMagnitude(&key->p, &key->q) == 0);
  return rsa::detail::complete_key(key);
}

}  // namespace

int RSA_GenerateKey(RSA_KEY* key, int32_t bits, uint32_t e) {
  return generate_with(key, bits, e, MP_GeneratePrime);
}

int RSA_GenerateKeySafePrimes(RSA_KEY* key, int32_t bits, uint32_t e) {
  return generate_with(key, bits, e, MP_GenerateSafePrime);
}

int rsa::detail::complete_key(RSA_KEY* key) {
  if (MP_CompareMagnitude(&key->q, &key->p) > 0) {
    WorkInt t;
    MP_Copy(t, &key->p);
    MP_Copy(&key->p, &key->q);
    MP_Copy(&key->q, t);
  }
  MP_Mul(&key->n, &key->p, &key->q);
  return RSA_ComputeCrtValues(key);
}

int RSA_ComputeCrtValues(RSA_KEY* key) {
  if (key == nullptr || MP_BitLength(&key->p) < 2 || MP_BitLength(&key->q) < 2) return 0;
  WorkInt pm1, qm1, lambda, d;
  MP_SubWord(pm1, &key->p, 1);
  MP_SubWord(qm1, &key->q, 1);
  if (MP_Lcm(lambda, pm1, qm1) == 0 || MP_ModInverse(d, &key->e, lambda) == 0) return 0;
  WorkInt dP, dQ, qInv;
  if (MP_Mod(dP, d, pm1) == 0 || MP_Mod(dQ, d, qm1) == 0 ||
      MP_ModInverse(qInv, &key->q, &key->p) == 0) {
    return 0;
  }
  return MP_Copy(&key->d, d) != 0 && MP_Copy(&key->dP, dP) != 0 && MP_Copy(&key->dQ, dQ) != 0 &&
                 MP_Copy(&key->qInv, qInv) != 0
             ? 1
             : 0;
}
