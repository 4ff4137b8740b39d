// What DSA and KCDSA share: domain-parameter generation, the checks that
// keys pass before they sign or verify, and the bare-INTEGER key form.
#pragma once

#include <array>
#include <cstdint>

#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_secret_internal.h"

namespace dsa::detail {

// p of L bits, q of N bits, q | p - 1, g of order q. False (nothing
// written) for sizes outside 64 <= N <= DSA_MAX_ORDER_BITS and
// 2N + 2 <= L <= 32 x DSA_MEMBER_WORDS.
bool generate_domain(MP_INT* p, MP_INT* q, MP_INT* g, int32_t L, int32_t N);

// p and g present, 2 <= q of at most DSA_MAX_ORDER_BITS bits.
bool usable_domain(const MP_INT* p, const MP_INT* q, const MP_INT* g);
// 1 < v < p: what a public value or a generator must be before it is
// raised to a power, so that 0, 1 and values beyond p never stand in for
// a real key.
bool element_in_range(const MP_INT* v, const MP_INT* p);
// The checks of a signing key and of a verifying key (the generator in
// (1, p) for both).
bool can_sign(const MP_INT* x, const MP_INT* p, const MP_INT* q, const MP_INT* g);
bool can_verify(const MP_INT* y, const MP_INT* p, const MP_INT* q, const MP_INT* g);

// Octets of a's magnitude.
int32_t octets_of(const MP_INT* a);

// A key form whose first octet (the constructed bit ignored) is 02.
bool is_bare_integer(const uint8_t* der, int32_t length);
// Reads a bare INTEGER into `into` (its magnitude); octets after it are
// not examined.
bool read_bare_integer(MP_INT* into, const uint8_t* der, int32_t length);

// The secrets of one signature modulo q: the private value x and each
// nonce k held at q's width from the start, so that neither their lengths
// nor their values show in the arithmetic (see mp_secret_internal.h).
class Signer {
 public:
  using Value = mp::detail::OddModulus::Value;

  // ok() is false when q is not odd (no group order is) or x does not fit
  // in q's width.
  Signer(const MP_INT* x, const MP_INT* q);
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;
  ~Signer();

  bool ok() const { return ok_; }
  mp::detail::OddModulus& mod_q() { return zq_; }
  const Value& x() const { return x_; }
  const Value& k() const { return k_; }

  // Draws a new k from [1, q - 1] and computes W = g^k mod p. False when
  // an operation refused.
  bool draw(const MP_INT* g, const MP_INT* p, MP_INT* W);
  // r = a mod q for a public a (W, a challenge, a digest).
  bool load_public(Value& r, const MP_INT* a);

 private:
  static constexpr int32_t kMaxWords = 8;  // DSA_MAX_ORDER_BITS / 32

  const MP_INT* q_;
  mp::detail::OddModulus zq_;
  Value x_, k_;
  std::array<uint32_t, kMaxWords> kWords_{};
  bool ok_;
};

}  // namespace dsa::detail
