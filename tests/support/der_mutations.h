// Encodings of a signature SEQUENCE {INTEGER r, INTEGER s} that are not
// DER, made from a DER one: the values stay the same, so a reader that
// accepts any of them reads BER (or worse) where peers read DER only.
#pragma once

#include <vector>

#include "support/vector_file.h"

namespace tk_test {

struct NonDerForm {
  const char* what;
  Bytes encoding;
};

// der: 30 L 02 Lr r 02 Ls s with short-form lengths.
std::vector<NonDerForm> non_der_forms(const Bytes& der);

}  // namespace tk_test
