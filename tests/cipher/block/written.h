// How many bytes a call writes into its output, seen from outside: the call
// runs twice, on outputs filled with 0x00 and with 0xff, and a byte counts as
// written when it differs from the fill in either run (a deterministic output
// byte cannot equal both fills).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace block_test {

template <class Fn>
std::size_t written_extent(std::size_t capacity, Fn&& fn) {
  std::size_t extent = 0;
  for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xff}}) {
    std::vector<uint8_t> buf(capacity, fill);
    fn(buf.data());
    for (std::size_t i = 0; i < capacity; ++i) {
      if (buf[i] != fill) extent = std::max(extent, i + 1);
    }
  }
  return extent;
}

}  // namespace block_test
