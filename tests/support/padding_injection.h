// Replayed padding randomness for the RSA operations, so that published
// vectors (whose padding strings, seeds and salts are given) can be
// reproduced. Only test programs link this; the library itself offers no
// way to choose its padding octets.
#pragma once

#include <cstddef>

#include "support/vector_file.h"

namespace tk_test {

// While alive, the RSA padding (v1.5 padding strings, OAEP seeds, PSS
// salts) takes these octets, in order, instead of random ones. Asking for
// more than remain fails the test.
class ScopedPaddingOctets {
 public:
  explicit ScopedPaddingOctets(Bytes octets);
  ~ScopedPaddingOctets();
  ScopedPaddingOctets(const ScopedPaddingOctets&) = delete;
  ScopedPaddingOctets& operator=(const ScopedPaddingOctets&) = delete;

  std::size_t remaining() const;
};

}  // namespace tk_test
