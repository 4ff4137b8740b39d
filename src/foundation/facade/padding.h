// PKCS#5 and PKCS#7 padding: 1 to block-size bytes, each holding their count,
// so that a length that is already a multiple gains a whole block. Shared
// by the cipher facades and the password-based key protection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/asn1/secret.h"

namespace facade {

void pad(asn1::SecretBytes& data, std::size_t blockSize);

// The length of the data without its padding, or nothing when the data is
// not a non-empty whole number of blocks, or its padding is malformed: a
// last byte n of 0 or above the block size, or one of the last n bytes
// other than n. The check of the last block takes the same time whatever
// its bytes are.
std::optional<std::size_t> unpadded_length(std::span<const uint8_t> data, std::size_t blockSize);

}  // namespace facade
