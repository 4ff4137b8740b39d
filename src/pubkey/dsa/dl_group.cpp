// Domain parameters, key checks and the bare-INTEGER key form shared by
// DSA and KCDSA.
#include "pubkey/dsa/dl_group_internal.h"

#include "plat/secure.h"
#include "pubkey/common/signing_internal.h"
#include "pubkey/dsa/dsa.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"
#include "pubkey/prime/random_range_internal.h"

namespace dsa::detail {

using mp::detail::WorkInt;

// Generates domain parameters, tests keys before use, and carries the secrets of a signature in
// Signer. The generator works on numbers of its own and copies them out at the end, so a failed
// search leaves the caller's members alone. can_sign and can_verify join the smaller range tests.
// A Signer is usable when ok() holds; draw() must then run before k() is used, and load_public()
// brings public values to the same width modulo q.
bool generate_domain(MP_INT* p, MP_INT* q, MP_INT* g, int32_t L, int32_t N) {
  if (N < MP_PRIME_MIN_BITS || N > DSA_MAX_ORDER_BITS || L < 2 * N + 2 || L > 32 * DSA_MEMBER_WORDS)
    return false;
  WorkInt order, modulus, twoQ, one, cofactor, h, generator;
  MP_SetWord(one, 1);
  // p runs through 1 mod 2q under the small-prime sieve, which also keeps
  // small factors out of (p - 1) / 2q.
  if (MP_GeneratePrime(order, N) == 0 || MP_ShiftLeft1(twoQ, order) == 0 ||
      MP_GeneratePrimeCongruent(modulus, L, twoQ, one) == 0) {
    return false;
  }
  // Raising h to (p - 1) / q lands in the subgroup of order q: for p = 23 and q = 11 the exponent
  // is 2, and h = 5 gives 25 mod 23 = 2, whose order is 11.
  if (MP_SubWord(cofactor, modulus, 1) == 0 || MP_DivMod(cofactor, nullptr, cofactor, order) == 0)
    return false;
  // A result of 0 or 1 has a bit length of at most 1 and is drawn again. As q is prime, any other
  // result has order exactly q.
  do {
    if (MP_RandomBits(h, L, 1, 1) == 0 || MP_Mod(h, h, modulus) == 0 ||
        MP_ModExpPublic(generator, h, cofactor, modulus) == 0) {
      return false;
    }
  } while (MP_BitLength(generator) <= 1);
  return MP_Copy(p, modulus) != 0 && MP_Copy(q, order) != 0 && MP_Copy(g, generator) != 0;
}

bool usable_domain(const MP_INT* p, const MP_INT* q, const MP_INT* g) {
  const int32_t qBits = MP_BitLength(q);
  return MP_BitLength(p) != 0 && MP_BitLength(g) != 0 && qBits >= 2 && qBits <= DSA_MAX_ORDER_BITS;
}

bool element_in_range(const MP_INT* v, const MP_INT* p) {
  return MP_BitLength(v) > 1 && v->sign == 0 && MP_CompareMagnitude(v, p) < 0;
}

bool can_sign(const MP_INT* x, const MP_INT* p, const MP_INT* q, const MP_INT* g) {
  return usable_domain(p, q, g) && pk::detail::in_scalar_range(x, q) && element_in_range(g, p);
}

bool can_verify(const MP_INT* y, const MP_INT* p, const MP_INT* q, const MP_INT* g) {
  return usable_domain(p, q, g) && element_in_range(y, p) && element_in_range(g, p);
}

int32_t octets_of(const MP_INT* a) { return (MP_BitLength(a) + 7) / 8; }

bool is_bare_integer(const uint8_t* der, int32_t length) {
  return der != nullptr && length > 0 && (der[0] & ~DER_CONSTRUCTED) == DER_TAG_INTEGER;
}

bool read_bare_integer(MP_INT* into, const uint8_t* der, int32_t length) {
  DER_STRING* value = nullptr;
  const uint8_t* p = der;
  // A failed decoding leaves value null, so the test must come before value is read;
  // DER_StringFree accepts the null.
  const bool ok = DER_DecodeInteger(&value, &p, length) == 1 &&
                  MP_FromOctets(into, value->data, value->length) != 0;
  DER_StringFree(value);
  return ok;
}

// q is kept by pointer and must outlive the Signer. The width test bounds what draw() writes into
// kWords_.
Signer::Signer(const MP_INT* x, const MP_INT* q) : q_(q), zq_(q), ok_(false) {
  ok_ = zq_.ok() && zq_.words() <= kMaxWords && zq_.load(x_, x, zq_.words());
}

Signer::~Signer() { plat::secure_wipe(kWords_.data(), sizeof(kWords_)); }

bool Signer::draw(const MP_INT* g, const MP_INT* p, MP_INT* W) {
  const int32_t words = zq_.words();
  if (!prime::detail::random_below(kWords_.data(), words, q_)) return false;
  // The nonce is needed twice: as k_ for arithmetic modulo q, and as plain words for the exponent
  // of g.
  zq_.load_words(k_, kWords_.data(), words);
  // k as an exponent: all of q's words, high zero words kept.
  const MP_INT k{0, words, kWords_.data(), words};
  return MP_ModExpSecret(W, g, &k, p, MP_BitLength(q_)) != 0;
}

bool Signer::load_public(Value& r, const MP_INT* a) {
  // The value may be as wide as p, so it is reduced before it is loaded at q's width.
  mp::detail::WorkInt reduced;
  return MP_Mod(reduced, a, q_) != 0 && zq_.load(r, reduced, zq_.words());
}

}  // namespace dsa::detail
