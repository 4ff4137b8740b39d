// The gcd, lcm and inverses of RSA key generation, whose operands (p - 1,
// q - 1, their lcm) are secret: fixed widths and masks, no branch or
// memory address that follows them.
#include <algorithm>
#include <array>

#include "plat/secure.h"
#include "pubkey/common/constant_time_internal.h"
#include "pubkey/mp/limbs_internal.h"
#include "pubkey/mp/mp_secret_internal.h"
#include "pubkey/mp/safegcd_internal.h"

namespace mp::detail {

namespace {

namespace ct = pk::ct;

constexpr int32_t kMax = kInverseMaxWords;

// Words that wipe themselves.
template <std::size_t N>
struct Words {
  std::array<uint32_t, N> w{};
  Words() = default;
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  ~Words() { plat::secure_wipe(w.data(), sizeof(w)); }
  uint32_t* data() { return w.data(); }
};

// Set bits of x, by halves (no table, no branch).
uint32_t popcount32(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

// Trailing zero bits of a nonzero a of n words.
uint32_t trailing_zeros(const uint32_t* a, int32_t n) {
  uint32_t count = 0;
  uint32_t found = 0;  // all ones from the first nonzero word on
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t below = (a[i] & (0u - a[i])) - 1;  // the bits under the lowest set one
    count += popcount32(below) & ~found;
    found |= ~ct::is_zero(a[i]);
  }
  return count;
}

// a = a >> s in place (n words, s below 32 n), one masked stage per bit of s.
void shift_right_secret(uint32_t* a, int32_t n, uint32_t s) {
  std::array<uint32_t, 2 * kMax + 1> t{};
  const auto w = static_cast<std::size_t>(n);
  for (int stage = 0; (int32_t{1} << stage) < 32 * n; ++stage) {
    const int32_t by = int32_t{1} << stage;
    const int32_t skip = by / 32;
    std::fill(t.begin(), t.begin() + n, 0u);
    std::copy(a + std::min(skip, n), a + n, t.begin());
    shift_right(t.data(), t.data(), w, by % 32);
    ct::copy_if(ct::mask_of_bit<uint32_t>(s >> stage), a, t.data(), w);
  }
  plat::secure_wipe(t.data(), sizeof(t));
}

// r = the low n words of a x b (all of n words).
void mul_low(uint32_t* r, const uint32_t* a, const uint32_t* b, int32_t n) {
  std::array<uint32_t, 2 * kMax> t;
  const auto w = static_cast<std::size_t>(n);
  mul_n(t.data(), a, w, b, w);
  std::copy(t.begin(), t.begin() + n, r);
  plat::secure_wipe(t.data(), sizeof(t));
}

// x = a / g for an odd g dividing a (n words each): a times g^-1 modulo
// 2^(32 n), the inverse by Newton's iteration, which doubles the correct
// low bits each step (g is its own inverse to 3 bits).
void divide_exact(uint32_t* x, const uint32_t* a, const uint32_t* g, int32_t n) {
  Words<kMax> inv, t, two_minus;
  std::copy(g, g + n, inv.data());
  for (int32_t bits = 3; bits < 32 * n; bits *= 2) {
    mul_low(t.data(), g, inv.data(), n);  // g inv
    // 2 - g inv, modulo 2^(32 n).
    std::fill(two_minus.data(), two_minus.data() + n, 0u);
    two_minus.data()[0] = 2;
    sub_n(two_minus.data(), two_minus.data(), t.data(), static_cast<std::size_t>(n));
    mul_low(inv.data(), inv.data(), two_minus.data(), n);
  }
  mul_low(x, a, inv.data(), n);
}

}  // namespace

void lcm_secret(uint32_t* r, const uint32_t* a, const uint32_t* b, int32_t words) {
  Words<kMax> odd_b, g, quotient;
  const uint32_t ta = trailing_zeros(a, words);
  const uint32_t tb = trailing_zeros(b, words);
  const uint32_t t = ct::select(ct::lt(ta, tb), ta, tb);
  // gcd(a, b) = 2^t gcd(a, odd(b)), the latter from the divsteps with
  // odd(b) in the place of the modulus.
  std::copy(b, b + words, odd_b.data());
  shift_right_secret(odd_b.data(), words, tb);
  const SafeGcd<
#if defined(TK_MP_HAVE_U128)
      Signed62
#else
      Signed30
#endif
      >
      divsteps(odd_b.data(), words, 32 * words);
  divsteps.gcd(g.data(), a);
  // lcm = a (b / 2^t) / gcd(a, odd(b)); the last division is exact.
  std::copy(b, b + words, quotient.data());
  shift_right_secret(quotient.data(), words, t);
  divide_exact(quotient.data(), quotient.data(), g.data(), words);
  const auto w = static_cast<std::size_t>(words);
  mul_n(r, a, w, quotient.data(), w);
}

uint32_t invert_public_word(uint32_t* r, uint32_t e, const uint32_t* m, int32_t words) {
  Words<kMax + 1> t;
  uint32_t rem = 0, u = 0;
  reduce_secret(&rem, m, words, &e, 1);
  const uint32_t ok = invert_odd(&u, &rem, &e, 1, 32);
  // t = m (e - u) + 1, then divided by e word by word from the bottom: with
  // e' = e^-1 mod 2^32 each quotient word is the remaining low word times
  // e', and its product with e is taken off the words above.
  const auto w = static_cast<std::size_t>(words);
  t.data()[words] = mul_row(t.data(), m, w, e - u);
  uint32_t carry = 1;
  for (int32_t i = 0; i <= words; ++i) {
    const uint64_t sum = uint64_t{t.data()[i]} + carry;
    t.data()[i] = static_cast<uint32_t>(sum);
    carry = static_cast<uint32_t>(sum >> 32);
  }
  uint32_t e_inv = e;  // correct to 3 bits
  for (int i = 0; i < 4; ++i) e_inv *= 2 - e * e_inv;
  uint32_t borrow = 0;
  for (int32_t i = 0; i < words; ++i) {
    const uint32_t s = t.data()[i];
    const uint32_t low = s - borrow;
    const uint32_t under = static_cast<uint32_t>(low > s);
    const uint32_t q = low * e_inv;
    r[i] = q;
    borrow = static_cast<uint32_t>((uint64_t{q} * e) >> 32) + under;
  }
  return ok;
}

}  // namespace mp::detail
