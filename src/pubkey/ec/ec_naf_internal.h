// The digit bytes of signed-digit strings as the window walks read them,
// and the non-adjacent form of a secret scalar that wipes itself.
#pragma once

#include <array>
#include <cstdint>

#include "plat/secure.h"
#include "pubkey/ec/ec_naf.h"

namespace ec::detail {

inline constexpr std::array<uint8_t, 21> kWindowBytes = {
    0, 1, 2, 4, 8, 16, 17, 18, 32, 33, 34, 64, 65, 66, 68, 72, 128, 129, 130, 132, 136};

// The slot of a digit byte, or -1 for a byte no non-adjacent form has.
inline constexpr std::array<int8_t, 256> kWindowSlot = [] {
  std::array<int8_t, 256> s{};
  s.fill(-1);
  for (std::size_t i = 0; i < kWindowBytes.size(); ++i) s[kWindowBytes[i]] = static_cast<int8_t>(i);
  return s;
}();

// Digit i (0 to 3) of a digit byte: +1, -1 or 0.
constexpr int window_digit(uint8_t byte, int i) {
  const int code = (byte >> (2 * i)) & 3;
  return code == 1 ? 1 : code == 2 ? -1 : 0;
}

// The digit bytes of a string, most significant first, as the walk reads
// them.
inline int naf_bytes(const EC_NAF& naf) { return static_cast<int>((naf.count + 3) / 4); }
inline uint8_t naf_byte(const EC_NAF& naf, int i) {
  return static_cast<uint8_t>(naf.words[i / 4] >> (8 * (i % 4)));
}
// Digit i: +1, -1 or 0.
inline int naf_digit(const EC_NAF& naf, uint32_t i) {
  return window_digit(static_cast<uint8_t>(naf.words[i / 16] >> (2 * (i % 16))), 0);
}
// Appends a digit (+1, -1 or 0); false when the string is full.
bool naf_append(EC_NAF& naf, int digit);

// The non-adjacent form of a secret scalar, wiped when it goes.
class ScalarNaf {
 public:
  explicit ScalarNaf(const uint32_t* k) { EC_ComputeNAF(k, &naf_); }
  ScalarNaf(const ScalarNaf&) = delete;
  ScalarNaf& operator=(const ScalarNaf&) = delete;
  ~ScalarNaf() { plat::secure_wipe(&naf_, sizeof(naf_)); }
  const EC_NAF& get() const { return naf_; }

 private:
  EC_NAF naf_;
};

}  // namespace ec::detail
