// Every cipher code of the symmetric facade that runs without the GPKI
// library, with the key, IV and block sizes and the modes it offers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/facade/symmetric.h"

namespace facade_test {

struct CipherKind {
  int code;
  const char* name;
  std::size_t keyLength;
  std::size_t ivLength;
  std::size_t block;  // 0 for RC4, which has no padding
  std::vector<int> modes;
};

inline const std::vector<CipherKind>& cipher_kinds() {
  static const std::vector<CipherKind> kinds = {
      {T_CIPHER_DES, "DES", 8, 8, 8, {T_MODE_ECB, T_MODE_CBC, T_MODE_CFB, T_MODE_OFB}},
      {T_CIPHER_3DES, "3DES", 24, 8, 8, {T_MODE_CBC}},
      {T_CIPHER_RC2, "RC2", 16, 8, 8, {T_MODE_CBC}},
      {T_CIPHER_RC4, "RC4", 8, 0, 0, {T_MODE_CBC}},
      {T_CIPHER_RC5, "RC5", 16, 8, 8, {T_MODE_ECB, T_MODE_CBC, T_MODE_CFB, T_MODE_OFB}},
      {T_CIPHER_IDEA, "IDEA", 16, 8, 8, {T_MODE_ECB, T_MODE_CBC, T_MODE_CFB, T_MODE_OFB}},
      {T_CIPHER_BLOWFISH, "Blowfish", 8, 8, 8, {T_MODE_ECB, T_MODE_CBC, T_MODE_CFB, T_MODE_OFB}},
      {T_CIPHER_SEED, "SEED", 16, 16, 16, {T_MODE_ECB, T_MODE_CBC}},
      {T_CIPHER_RC2_40, "RC2-40", 5, 8, 8, {T_MODE_CBC}},
      {T_CIPHER_ARIA, "ARIA", 16, 16, 16, {T_MODE_ECB, T_MODE_CBC}},
      {T_CIPHER_AES, "AES", 16, 16, 16, {T_MODE_ECB, T_MODE_CBC}},
      {T_CIPHER_3DES_EDE3, "3DES-EDE3", 24, 8, 8, {T_MODE_ECB, T_MODE_CBC}},
      {T_CIPHER_HIGHT, "HIGHT", 16, 8, 8, {T_MODE_ECB, T_MODE_CBC}},
  };
  return kinds;
}

// The ciphertext length of n plaintext bytes.
inline std::size_t padded_length(std::size_t block, std::size_t n) {
  return block == 0 ? n : n + block - n % block;
}

inline std::string describe(const CipherKind& kind, int mode) {
  return std::string(kind.name) + " mode " + std::to_string(mode);
}

}  // namespace facade_test
