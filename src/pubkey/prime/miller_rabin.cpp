// Miller-Rabin rounds: a^(n-1) mod n by left-to-right square and multiply,
// where any square that is 1 from a root other than 1 and n - 1, or a
// final value other than 1, proves n composite.
//
// The candidate that passes is kept as a secret prime, so a round does the
// same work whatever n's bits are: Montgomery products at n's width, a
// square and a product for every bit of n - 1 with the product kept by a
// mask, and the verdict gathered in a mask that is looked at once.
#include <array>

#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/prime/prime.h"
#include "pubkey/prime/random_int.h"

namespace {

using mp::detail::OddModulus;
using mp::detail::WorkInt;
using BaseSource = int (*)(MP_INT* r, int32_t bits, int twoTop, int odd);
using Limb = OddModulus::Limb;

enum class Verdict { kPrime, kComposite, kOpen };

// Values that the rounds cannot take: below 4, even, or negative.
Verdict decide_without_rounds(const MP_INT* n) {
  const int32_t bits = MP_BitLength(n);
  if (bits == 0 || (n->sign != 0 && n->used > 0)) return Verdict::kComposite;
  if (bits <= 2) return n->words[0] >= 2 ? Verdict::kPrime : Verdict::kComposite;
  return MP_TestBit(n, 0) == 0 ? Verdict::kComposite : Verdict::kOpen;
}

// n's arithmetic and n - 1's bits, made once for all the rounds on n.
class Candidate {
 public:
  explicit Candidate(const MP_INT* n)
      : zn_(n, OddModulus::Modulus::kSecret), bits_(MP_BitLength(n)) {
    if (!zn_.ok()) return;
    const int32_t words = zn_.words();
    mp::detail::read_secret(nm1_.data(), words, n);
    nm1_[0] &= ~1u;  // n is odd
    const uint32_t one = 1;
    zn_.load_words(one_, &one, 1);
    OddModulus::Value zero;
    zn_.sub(minus_one_, zero, one_);
  }
  Candidate(const Candidate&) = delete;
  Candidate& operator=(const Candidate&) = delete;
  ~Candidate() { plat::secure_wipe(nm1_.data(), sizeof(nm1_)); }

  bool ok() const { return zn_.ok(); }

  // True when base a (any value of n's width) proves n composite.
  bool witness(const MP_INT* a) {
    OddModulus::Value base, x, previous, product;
    if (!zn_.load(base, a, zn_.words())) return true;
    zn_.copy_if(~Limb{0}, x, one_);
    Limb composite = 0;
    for (int32_t i = bits_ - 1; i >= 0; --i) {
      zn_.copy_if(~Limb{0}, previous, x);
      zn_.mul(x, x, x);
      composite |=
          zn_.equal(x, one_) & ~zn_.equal(previous, one_) & ~zn_.equal(previous, minus_one_);
      zn_.mul(product, x, base);
      const uint32_t bit = nm1_[static_cast<std::size_t>(i / 32)] >> (i % 32);
      zn_.copy_if(pk::ct::mask_of_bit<Limb>(bit), x, product);
    }
    composite |= ~zn_.equal(x, one_);
    return pk::ct::value_barrier(composite) != 0;
  }

 private:
  OddModulus zn_;
  int32_t bits_;
  std::array<uint32_t, mp::detail::kExpMaxWords> nm1_{};
  OddModulus::Value one_, minus_one_;
};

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
  Candidate candidate(n);
  if (!candidate.ok()) return 0;
  WorkInt a;
  for (int32_t round = 0; round < rounds; ++round) {
    if (base(a, MP_BitLength(n) - 1, 0, 0) == 0 || candidate.witness(a)) return 0;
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
  Candidate candidate(n);
  return !candidate.ok() || candidate.witness(a) ? 1 : 0;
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
