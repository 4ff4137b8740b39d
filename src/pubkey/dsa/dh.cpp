// Diffie-Hellman parameters, key pair and shared secret.
#include "pubkey/dsa/dh.h"

#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"

using mp::detail::WorkInt;

// Makes Diffie-Hellman parameters and key pairs and derives the shared secret, all on one
// DH_STATE. DH_InitState comes first, as it gives the members their storage; then p and g must be
// set before DH_GenerateKey, and x before DH_ComputeKey. A member of bit length zero counts as not
// set.
void DH_InitState(DH_STATE* state) {
  MP_Init(&state->p, state->pWords, DH_PRIME_WORDS);
  MP_Init(&state->g, state->gWords, 1);
  MP_Init(&state->y, state->yWords, DH_PRIME_WORDS);
  MP_Init(&state->x, state->xWords, DH_PRIME_WORDS);
}

int DH_GenerateParams(DH_STATE* state, int32_t bits, uint32_t g) {
  if (state == nullptr || bits < MP_PRIME_MIN_BITS || bits > 32 * DH_PRIME_WORDS ||
      (g != 2 && g != 5))
    return 0;
  // (add, rem): the class of p on which g is a generator. For 3 it would
  // be 5 mod 12, where (p - 1) / 2 is always even.
  WorkInt add, rem, p;
  // Small cases of the two classes: 2 has order 10 modulo 11, and 5 has order 22 modulo 23.
  MP_SetWord(add, g == 2 ? 24 : 10);
  MP_SetWord(rem, g == 2 ? 11 : 3);
  if (MP_GenerateSafePrimeCongruent(p, bits, add, rem) == 0) return 0;
  return MP_Copy(&state->p, p) != 0 && MP_SetWord(&state->g, g) != 0 ? 1 : 0;
}

int DH_GenerateKey(DH_STATE* state, int32_t bits) {
  if (state == nullptr || MP_BitLength(&state->p) < 2 || MP_BitLength(&state->g) == 0) return 0;
  if (bits == 0) {
    WorkInt pm1;
    MP_SubWord(pm1, &state->p, 1);
    bits = MP_BitLength(pm1);
  }
  // A private value already present is kept and bits then has no effect on it; y is computed
  // afresh from it.
  if (MP_BitLength(&state->x) == 0 && MP_RandomBits(&state->x, bits, 0, 0) == 0) return 0;
  return MP_ModExpSecret(&state->y, &state->g, &state->x, &state->p, MP_BitLength(&state->p));
}

int32_t DH_ComputeKey(uint8_t* out, const MP_INT* peer, const DH_STATE* state) {
  if (out == nullptr || peer == nullptr || state == nullptr || MP_BitLength(&state->x) == 0)
    return -1;
  WorkInt pm1, secret;
  if (MP_BitLength(&state->p) < 3 || MP_SubWord(pm1, &state->p, 1) == 0) return -1;
  // With p = 23 the accepted values are 2 to 21.
  if (peer->sign != 0 || MP_BitLength(peer) < 2 || MP_CompareMagnitude(peer, pm1) >= 0) return -1;
  if (MP_ModExpSecret(secret, peer, &state->x, &state->p, MP_BitLength(&state->p)) == 0) return -1;
  return MP_ToOctets(out, secret);
}
