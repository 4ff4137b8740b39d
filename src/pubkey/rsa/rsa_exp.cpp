// The public and private exponentiations, and the Chinese-remainder one.
//
// Every private operation is blinded and checked. The input is reduced
// modulo each prime, multiplied there by r^e for a fresh random r, raised
// to the prime's exponent and multiplied by r^-1: the value raised to the
// secret exponent is random, whatever input an attacker chose. The halves
// are recombined and the result raised to e modulo both primes before it
// leaves, so that a fault in either half (which would give a factor of n
// away) yields no output. All of it runs at the primes' full width on the
// constant-time residues of mp_secret_internal.h: the reductions, the
// products, the inverses and the recombination follow no secret.
#include <algorithm>
#include <array>
#include <atomic>

#include "cipher/random/rng.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/rsa/rsa_ops_internal.h"

namespace {

using mp::detail::Exponent;
using mp::detail::OddModulus;
using mp::detail::WorkInt;
using Value = OddModulus::Value;

constexpr int32_t kMaxWords = RSA_MODULUS_WORDS;

// Words that wipe themselves.
template <std::size_t N>
struct SecretWords {
  std::array<uint32_t, N> w{};
  SecretWords() = default;
  SecretWords(const SecretWords&) = delete;
  SecretWords& operator=(const SecretWords&) = delete;
  ~SecretWords() { plat::secure_wipe(w.data(), sizeof(w)); }
  uint32_t* data() { return w.data(); }
};
using Words = SecretWords<kMaxWords + 2>;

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

// The width at which a secret member is read: `width` words, or the
// member's own count where it goes beyond (a malformed key; its length
// then shows).
int32_t width_of(const MP_INT* a, int32_t width) {
  return a->used > width ? std::max(width, mp::detail::view(a).n) : width;
}

// The public exponent's words and bit length.
struct PublicExponent {
  const uint32_t* w;
  int32_t words;
  int32_t bits;
};
PublicExponent exponent_of(const RSA_KEY* key) {
  const mp::detail::View v = mp::detail::view(&key->e);
  return {v.w, v.n, MP_BitLength(&key->e)};
}

// r = a fresh random residue: 64 random bits beyond m's width, reduced (so
// within 2^-64 of uniform, with no rejection whose rate would tell of m).
void random_residue(OddModulus& zm, Value& r) {
  const int32_t width = zm.words() + 2;
  Words w;
  RNG_PoolBytes(reinterpret_cast<uint8_t*>(w.data()), 4 * width);
  zm.load_words(r, w.data(), width);
}

// One half of a private operation modulo the prime of zh: ch = c mod h,
// and out = (ch r^e)^dh r^-1 = ch^dh mod h for a fresh random r.
bool private_half(OddModulus& zh, Value& out, Value& ch, const uint32_t* c, int32_t cWords,
                  const MP_INT* dh, const PublicExponent& e) {
  Words d;
  const int32_t dWords = width_of(dh, zh.words());
  if (dWords > kMaxWords || !mp::detail::read_secret(d.data(), dWords, dh)) return false;
  Value r, blind, base, rInv;
  zh.load_words(ch, c, cWords);
  random_residue(zh, r);
  zh.power(blind, r, e.w, e.words, e.bits, Exponent::kPublic);
  zh.mul(base, ch, blind);
  zh.power(out, base, d.data(), dWords, 32 * dWords, Exponent::kSecret);
  // r is a multiple of the prime about once in 2^1000 draws: no inverse.
  if (zh.invert(rInv, r) == 0) return false;
  zh.mul(out, out, rInv);
  return true;
}

// All ones when s^e = c modulo the prime of zh (ch = c mod h).
OddModulus::Limb checks_out(OddModulus& zh, const uint32_t* s, int32_t sWords, const Value& ch,
                            const PublicExponent& e) {
  Value sh, t;
  zh.load_words(sh, s, sWords);
  zh.power(t, sh, e.w, e.words, e.bits, Exponent::kPublic);
  return zh.equal(t, ch);
}

// s[0..pw+qw-1] = mq + h q, for h of pw words and mq and q of qw: a sum
// below p q, carried through every word.
void recombine(uint32_t* s, const uint32_t* h, int32_t pw, const uint32_t* q, const uint32_t* mq,
               int32_t qw) {
  const auto np = static_cast<std::size_t>(pw);
  const auto nq = static_cast<std::size_t>(qw);
  mp::detail::mul_n(s, h, np, q, nq);
  uint32_t carry = mp::detail::add_n(s, s, mq, nq);
  for (std::size_t i = nq; i < np + nq; ++i) {
    const uint64_t sum = uint64_t{s[i]} + carry;
    s[i] = static_cast<uint32_t>(sum);
    carry = static_cast<uint32_t>(sum >> 32);
  }
}

}  // namespace

int RSA_CrtExp(MP_INT* result, const MP_INT* input, const RSA_KEY* key) {
  if (key == nullptr || !has_crt_values(key) || is_zero(&key->e)) return 0;
  OddModulus zp(&key->p, OddModulus::Modulus::kSecret);
  OddModulus zq(&key->q, OddModulus::Modulus::kSecret);
  if (!zp.ok() || !zq.ok()) return 0;
  const int32_t pw = zp.words();
  const int32_t qw = zq.words();
  const int32_t nw = pw + qw;
  const PublicExponent e = exponent_of(key);
  Words c, mqw, hw, qWords, s;
  if (nw > kMaxWords || !mp::detail::read_secret(c.data(), nw, input) ||
      !mp::detail::read_secret(qWords.data(), qw, &key->q)) {
    return 0;
  }
  Value cp, cq, sp, sq, sqp, h, qInv;
  if (!private_half(zp, sp, cp, c.data(), nw, &key->dP, e) ||
      !private_half(zq, sq, cq, c.data(), nw, &key->dQ, e) ||
      !zp.load(qInv, &key->qInv, width_of(&key->qInv, pw))) {
    return 0;
  }
  // With sp, sq the halves: h = (sp - sq) qInv mod p; s = sq + h q.
  zq.store_words(mqw.data(), sq);
  zp.load_words(sqp, mqw.data(), qw);
  zp.sub(h, sp, sqp);
  zp.mul(h, h, qInv);
  zp.store_words(hw.data(), h);
  recombine(s.data(), hw.data(), pw, qWords.data(), mqw.data(), qw);
  const OddModulus::Limb good =
      checks_out(zp, s.data(), nw, cp, e) & checks_out(zq, s.data(), nw, cq, e);
  if (pk::ct::value_barrier(good) == 0) return 0;
  return mp::detail::store_secret(result, s.data(), nw);
}

namespace {

// result = input^d mod n without the CRT values, blinded and checked in
// the same way modulo n.
int plain_private(MP_INT* result, const MP_INT* input, const RSA_KEY* key) {
  OddModulus zn(&key->n);
  if (!zn.ok() || is_zero(&key->e)) return 0;
  const int32_t nw = zn.words();
  Words c, s;
  if (!mp::detail::read_secret(c.data(), nw, input)) return 0;
  Value cn, m;
  const PublicExponent e = exponent_of(key);
  if (!private_half(zn, m, cn, c.data(), nw, &key->d, e)) return 0;
  zn.store_words(s.data(), m);
  if (pk::ct::value_barrier(checks_out(zn, s.data(), nw, cn, e)) == 0) return 0;
  return mp::detail::store_secret(result, s.data(), nw);
}

// The key's constants for n, filled by the first call; null while another
// thread fills them or when n changed since (the caller then works without).
const MP_EXP_CTX* kept_constants(const RSA_KEY* key) {
  constexpr uint32_t kEmpty = 0, kFilling = 1, kReady = 2;
  std::atomic_ref<uint32_t> state(key->nConstantsState);
  uint32_t seen = state.load(std::memory_order_acquire);
  if (seen == kEmpty && state.compare_exchange_strong(seen, kFilling, std::memory_order_acq_rel)) {
    seen = MP_ExpSetup(&key->nConstants, &key->n) != 0 ? kReady : kEmpty;
    state.store(seen, std::memory_order_release);
  }
  return seen == kReady && MP_ExpFor(&key->nConstants, &key->n) ? &key->nConstants : nullptr;
}

// r = c^e mod n.
bool public_power(MP_INT* r, const MP_INT* c, const RSA_KEY* key) {
  if (const MP_EXP_CTX* kept = kept_constants(key))
    return MP_ModExpPublicCtx(r, c, &key->e, kept) != 0;
  return MP_ModExpPublic(r, c, &key->e, &key->n) != 0;
}

}  // namespace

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
         public_power(r, c, key) &&
         to_fixed_octets(out, modulus_octets(key), r);
}

bool private_exp(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key, Range range) {
  WorkInt c, r;
  if (!load_input(c, in, inLen, key, range)) return false;
  const int done = has_crt_values(key) ? RSA_CrtExp(r, c, key)
                   : is_zero(&key->d)  ? 0
                                       : plain_private(r, c, key);
  return done != 0 && to_fixed_octets(out, modulus_octets(key), r);
}

}  // namespace rsa::detail
