// Barrett reduction modulo one n, with the work values of a whole
// Miller-Rabin round held once.
#pragma once

#include "pubkey/mp/mp_internal.h"

namespace prime::detail {

class Barrett {
 public:
  // For n > 0; ok() is false for a zero n or one too large.
  explicit Barrett(const MP_INT* n);
  // With the reciprocal already at hand.
  Barrett(const MP_INT* n, const MP_INT* u);
  bool ok() const { return ok_; }
  const MP_INT* reciprocal() { return u_.get(); }

  // r = (x y) mod n for 0 <= x, y < n; r may be x or y.
  bool mul(MP_INT* r, const MP_INT* x, const MP_INT* y);

 private:
  Barrett(const Barrett&) = delete;
  Barrett& operator=(const Barrett&) = delete;

  const MP_INT* n_;
  int32_t k_;
  bool ok_;
  mp::detail::WorkInt u_;
  mp::detail::WorkInt t_;
  mp::detail::WorkInt q_;
};

}  // namespace prime::detail
