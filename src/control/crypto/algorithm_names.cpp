/*
 * Resolves cipher and digest names by scanning two fixed tables, the cipher table being searched
 * by code as well.
 */
#include "control/crypto/algorithm_names.h"

#include <strings.h>

#include <array>
#include <utility>

#include "foundation/facade/symmetric.h"

namespace {

struct NamedCipher {
  const char* name;
  AxCipherName cipher;
};

// Sizes are in bytes, key before IV: 3DES takes a 24-byte key and an 8-byte IV.
constexpr std::array<NamedCipher, 5> kCiphers{{
    {"SEED", {T_CIPHER_SEED, 16, 16}},
    {"3DES", {T_CIPHER_3DES, 24, 8}},
    {"NEAT", {T_CIPHER_NEAT, 16, 16}},
    {"RC2", {T_CIPHER_RC2, 5, 8}},
    {"DES", {T_CIPHER_DES, 8, 8}},
}};

// The position is the code returned, so the order must not change: "SHA256" stands seventh and
// gives 6. New names can only go at the end.
constexpr std::array<const char*, 9> kDigests{"MD2",       "MD5",    "SHA1",   "MD4",   "RIPEMD160",
                                              "HAS160",    "SHA256", "SHA384", "SHA512"};

}  // namespace

std::optional<AxCipherName> AxCipherByName(const char* name) {
  if (name == nullptr) return std::nullopt;
  for (const NamedCipher& c : kCiphers)
    if (strcasecmp(name, c.name) == 0) return c.cipher;
  return std::nullopt;
}

std::optional<AxCipherName> AxCipherByCode(int code) {
  for (const NamedCipher& c : kCiphers)
    if (c.cipher.code == code) return c.cipher;
  return std::nullopt;
}

int AxDigestByName(const char* name) {
  if (name == nullptr) return -1;
  for (std::size_t i = 0; i < kDigests.size(); ++i)
    if (strcasecmp(name, kDigests[i]) == 0) return static_cast<int>(i);
  return -1;
}
