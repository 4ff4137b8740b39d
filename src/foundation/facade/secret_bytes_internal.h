// Buffers of plaintext and key material, wiped before their memory goes back
// to the heap.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/asn1/secret.h"

namespace facade {

using SecretBytes = asn1::SecretBytes;

inline SecretBytes secret_copy(std::span<const uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

}  // namespace facade
