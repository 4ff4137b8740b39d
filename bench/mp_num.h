// Our big integers and OpenSSL's BIGNUMs side by side for the public-key
// benchmarks.
#pragma once

#include <openssl/bn.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pubkey/mp/mp_int.h"

namespace tk_bench {

// An MP_INT with storage of its own (the record points into itself, so it
// is neither copied nor moved).
class Num {
 public:
  Num() { MP_Init(&v_, w_.data(), static_cast<int32_t>(w_.size())); }
  Num(const Num&) = delete;
  Num& operator=(const Num&) = delete;

  void assign(const BIGNUM* b) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, bytes.data());
    MP_FromOctets(&v_, bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  MP_INT* get() { return &v_; }
  const MP_INT* get() const { return &v_; }
  operator MP_INT*() { return &v_; }
  operator const MP_INT*() const { return &v_; }

  // Big-endian, left-padded to `width` bytes.
  std::vector<uint8_t> bytes(std::size_t width) const {
    std::vector<uint8_t> out(width);
    const int32_t n = (MP_BitLength(&v_) + 7) / 8;
    MP_ToOctets(out.data() + width - static_cast<std::size_t>(n), &v_);
    return out;
  }

 private:
  std::array<uint32_t, 160> w_{};
  MP_INT v_;
};

}  // namespace tk_bench
