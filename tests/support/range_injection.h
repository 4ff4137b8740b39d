// Replayed draws of MP_RandomRange (the private values of key generation
// and the nonces of DSA and KCDSA signatures), so that published signature
// vectors, whose k is given, can be reproduced. Only test programs link
// this; the library itself offers no way to choose its nonces.
#pragma once

#include <cstddef>
#include <vector>

#include "support/vector_file.h"

namespace tk_test {

// While alive, each draw takes the next of these big-endian values instead
// of a random one. A draw beyond the last fails the test and is refused.
class ScopedRangeValues {
 public:
  explicit ScopedRangeValues(std::vector<Bytes> values);
  ~ScopedRangeValues();
  ScopedRangeValues(const ScopedRangeValues&) = delete;
  ScopedRangeValues& operator=(const ScopedRangeValues&) = delete;

  std::size_t remaining() const;
};

}  // namespace tk_test
