// The public and private exponentiations, and the Chinese-remainder one.
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/rsa/rsa_ops_internal.h"

namespace {

using mp::detail::WorkInt;

bool is_zero(const MP_INT* a) { return MP_BitLength(a) == 0; }

bool has_crt_values(const RSA_KEY* key) {
  return !is_zero(&key->p) && !is_zero(&key->q) && !is_zero(&key->dP) && !is_zero(&key->dQ) &&
         !is_zero(&key->qInv);
}

// c = the input as an integer, which must be below n.
bool load_input(MP_INT* c, const uint8_t* in, int32_t inLen, const RSA_KEY* key,
                rsa::detail::Range /*range*/) {
  return !is_zero(&key->n) && inLen >= 0 && inLen <= rsa::detail::kMaxModulusOctets &&
         MP_FromOctets(c, in, inLen) != 0 && MP_CompareMagnitude(c, &key->n) < 0;
}

}  // namespace

int RSA_CrtExp(MP_INT* result, const MP_INT* input, const RSA_KEY* key) {
  if (key == nullptr || !has_crt_values(key)) return 0;
  WorkInt m1, m2, h;
  if (MP_ModExpSecret(m1, input, &key->dP, &key->p, MP_BitLength(&key->p)) == 0 ||
      MP_ModExpSecret(m2, input, &key->dQ, &key->q, MP_BitLength(&key->q)) == 0)
    return 0;
  // h = (m1 - m2) qInv mod p, from m1 + p - (m2 mod p), which is positive
  // whichever prime is the larger; result = m2 + h q.
  if (MP_Mod(h, m2, &key->p) == 0 || MP_Sub(h, &key->p, h) == 0 || MP_Add(h, h, m1) == 0 ||
      MP_ModMul(h, h, &key->qInv, &key->p) == 0) {
    return 0;
  }
  return MP_Mul(h, h, &key->q) != 0 && MP_Add(result, h, m2) != 0 ? 1 : 0;
}

namespace rsa::detail {

int32_t modulus_octets(const RSA_KEY* key) { return (MP_BitLength(&key->n) + 7) / 8; }

bool to_fixed_octets(uint8_t* out, int32_t k, const MP_INT* v) {
  if ((MP_BitLength(v) + 7) / 8 > k) return false;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t place = k - 1 - i;  // octets above the least significant
    const int32_t word = place / 4;
    out[i] = static_cast<uint8_t>(word < v->used ? v->words[word] >> (8 * (place % 4)) : 0u);
  }
  return true;
}

bool public_exp(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key, Range range) {
  WorkInt c, r;
  return !is_zero(&key->e) && load_input(c, in, inLen, key, range) &&
         MP_ModExpPublic(r, c, &key->e, &key->n) != 0 &&
         to_fixed_octets(out, modulus_octets(key), r);
}

bool private_exp(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key, Range range) {
  WorkInt c, r;
  if (!load_input(c, in, inLen, key, range)) return false;
  if (has_crt_values(key)) {
    WorkInt check;
    if (is_zero(&key->e) || RSA_CrtExp(r, c, key) == 0 ||
        MP_ModExpPublic(check, r, &key->e, &key->n) == 0 || MP_CompareMagnitude(check, c) != 0) {
      return false;
    }
  } else if (is_zero(&key->d) ||
             MP_ModExpSecret(r, c, &key->d, &key->n, MP_BitLength(&key->n)) == 0) {
    return false;
  }
  return to_fixed_octets(out, modulus_octets(key), r);
}

}  // namespace rsa::detail
