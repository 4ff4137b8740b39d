// Secret scalars as the fixed-window multiplications read them: reduced
// modulo the order of the curve's group, made odd, and recoded into signed
// odd digits, one per window and none of them zero, so that the walk does
// the same work for every scalar.
#pragma once

#include <array>
#include <cstdint>

#include "pubkey/common/constant_time_internal.h"
#include "pubkey/ec/ec_curves_internal.h"

namespace ec::detail {

// Digits of four bits: the table holds the odd multiples 1P to 15P.
inline constexpr int kSecretWindow = 4;
inline constexpr std::size_t kSecretEntries = std::size_t{1} << (kSecretWindow - 1);
// Enough digits for any group order of the six curves (below 2^165).
inline constexpr int kMaxSecretDigits = 42;

// The order h n of the curve's group, which every point's order divides,
// as six words, and its bit length.
struct GroupOrder {
  std::array<uint32_t, 6> words{};
  int bits = 0;
};
GroupOrder group_order(const CurveSpec& curve);

// k (six words, any value below 2^192) as the walk reads it: k' = k mod h n,
// plus one when that is even; then k' = d_0 + d_1 2^w + ... with every d_i
// odd in [-(2^w - 1), 2^w - 1] and the top one positive. Nothing here
// branches on k or indexes memory by it. Wiped when it goes.
class SecretDigits {
 public:
  SecretDigits(const uint32_t* k, const GroupOrder& order);
  SecretDigits(const SecretDigits&) = delete;
  SecretDigits& operator=(const SecretDigits&) = delete;
  ~SecretDigits();

  // Number of digits: fixed by the group order, not by k.
  int count() const { return count_; }
  // The table slot of |d_i| ((|d_i| - 1) / 2) and a mask, all ones when
  // d_i is negative.
  uint32_t slot(int i) const;
  uint32_t negative(int i) const;
  // All ones when k' is k + 1: the product then needs P taken off.
  uint32_t was_even() const { return was_even_; }

 private:
  std::array<int8_t, kMaxSecretDigits> digits_{};
  int count_ = 0;
  uint32_t was_even_ = 0;
};

}  // namespace ec::detail
