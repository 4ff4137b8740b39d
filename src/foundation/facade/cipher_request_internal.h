// One call's cipher parameters, read once from the caller's T_CIPHER_PARAM.
#pragma once

#include <cstdint>
#include <span>

namespace facade {

struct CipherRequest {
  int32_t code;  // T_CIPHER_ALG
  int32_t mode;  // T_CIPHER_MODE
  std::span<const uint8_t> key;
  std::span<const uint8_t> iv;
};

}  // namespace facade
