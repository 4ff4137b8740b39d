// Key-pair generation and the CRT values of a key.
#include <algorithm>
#include <array>
#include <utility>

#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"

#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/prime/prime.h"
#include "pubkey/rsa/rsa_key.h"
#include "pubkey/rsa/rsa_keygen_internal.h"

namespace {

using mp::detail::WorkInt;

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

// p - 1 and q - 1 at the width of the larger prime, read by masks (for one
// prime, pass it twice), with room for a result of that width.
class Members {
 public:
  void load(const MP_INT* p, const MP_INT* q) {
    width_ = std::max(mp::detail::view(p).n, mp::detail::view(q).n);
    minus_one(pm1_.data(), p);
    minus_one(qm1_.data(), q);
  }
  int32_t width() const { return width_; }
  const uint32_t* pm1() { return pm1_.data(); }
  const uint32_t* qm1() { return qm1_.data(); }
  uint32_t* scratch() { return scratch_.data(); }

 private:
  void minus_one(uint32_t* out, const MP_INT* a) const {
    mp::detail::read_secret(out, width_, a);
    uint32_t borrow = 1;
    for (int32_t i = 0; i < width_; ++i) {
      const uint32_t v = out[i];
      out[i] = v - borrow;
      borrow &= pk::ct::is_zero(v);
    }
  }

  int32_t width_ = 0;
  SecretWords<kMaxWords> pm1_, qm1_, scratch_;
};

using PrimeSearch = int (*)(MP_INT* r, int32_t bits);

// A prime of `bits` bits whose p - 1 is prime to e.
void prime_for(MP_INT* p, int32_t bits, const MP_INT* e, PrimeSearch search) {
  do {
    search(p, bits);
  } while (!rsa::detail::minus_one_prime_to(p, e));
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

bool rsa::detail::minus_one_prime_to(const MP_INT* p, const MP_INT* e) {
  Members m;
  m.load(p, p);
  const uint32_t ok = mp::detail::invert_public_word(m.scratch(), e->words[0], m.pm1(), m.width());
  return pk::ct::value_barrier(ok) != 0;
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

// d = e^-1 mod lcm(p - 1, q - 1), dP = e^-1 mod (p - 1), dQ = e^-1 mod
// (q - 1) (the same as d mod (p - 1) and d mod (q - 1)) and qInv = q^-1 mod
// p, all at the primes' width with masks. The public e must be odd (an
// even one has no inverse modulo the even p - 1) and one word.
int RSA_ComputeCrtValues(RSA_KEY* key) {
  if (key == nullptr || MP_BitLength(&key->p) < 2 || MP_BitLength(&key->q) < 2) return 0;
  const mp::detail::View e = mp::detail::view(&key->e);
  if (e.n != 1 || (e.w[0] & 1u) == 0) return 0;
  Members m;
  m.load(&key->p, &key->q);
  const int32_t w = m.width();
  SecretWords<2 * kMaxWords> lambda, d;
  SecretWords<kMaxWords> dP, dQ;
  uint32_t ok = ~0u;
  if (e.w[0] == 1) {  // 1 is its own inverse
    d.w[0] = dP.w[0] = dQ.w[0] = 1;
  } else {
    mp::detail::lcm_secret(lambda.data(), m.pm1(), m.qm1(), w);
    ok = mp::detail::invert_public_word(d.data(), e.w[0], lambda.data(), 2 * w) &
         mp::detail::invert_public_word(dP.data(), e.w[0], m.pm1(), w) &
         mp::detail::invert_public_word(dQ.data(), e.w[0], m.qm1(), w);
  }
  WorkInt qInv;
  if (pk::ct::value_barrier(ok) == 0 || MP_ModInverse(qInv, &key->q, &key->p) == 0) return 0;
  return mp::detail::store_secret(&key->d, d.data(), 2 * w) != 0 &&
                 mp::detail::store_secret(&key->dP, dP.data(), w) != 0 &&
                 mp::detail::store_secret(&key->dQ, dQ.data(), w) != 0 &&
                 MP_Copy(&key->qInv, qInv) != 0
             ? 1
             : 0;
}
