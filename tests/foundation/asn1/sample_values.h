// One value built in C++ (not decoded) for every registered PDU, with the
// optional parts filled in: the codec must encode each, decode it back to
// an equal value, and other decoders must read the encodings.
#pragma once

#include <memory>
#include <vector>

namespace asn1_test {

struct Sample {
  int pdu;
  const char* label;
  std::shared_ptr<const void> value;
};

std::vector<Sample> sample_values();

}  // namespace asn1_test
