// What each protection code means to the engine: its derivation, digest,
// cipher, salt and random-IV lengths.
#pragma once

#include <optional>

#include "foundation/facade/digest.h"
#include "foundation/facade/symmetric.h"
#include "storage/keys/pbe_engine.h"

namespace tk::keys {

inline bool is_pbkdf1(int code) {
  return code == T_PBE_MD2_DES || code == T_PBE_MD5_DES || code == T_PBE_SHA1_SEED ||
         code == T_PBE_SHA1_ARIA;
}

inline bool is_pbkdf2(int code) {
  return code == T_PBE2_SHA1_SEED || code == T_PBE2_SHA1_DESEDE || code == T_PBE2_SHA1_NEAT ||
         code == T_PBE2_HAS160_NEAT || code == T_PBE2_ARIA_CBC || code == T_PBE2_AES_CBC;
}

// The PBKDF1 digest of a code.
inline std::optional<int> pbkdf1_digest(int code) {
  switch (code) {
    case T_PBE_MD2_DES:
      return T_HASH_MD2;
    case T_PBE_MD5_DES:
      return T_HASH_MD5;
    case T_PBE_SHA1_SEED:
    case T_PBE_SHA1_ARIA:
      return T_HASH_SHA1;
    default:
      return std::nullopt;
  }
}

// Codes whose IV comes from the SHA-1 of what is left of T after the key.
inline bool seed_iv_rule(int code) { return code == T_PBE_SHA1_SEED || code == T_PBE_SHA1_ARIA; }

struct PbeCipher {
  int cipher;  // T_CIPHER_ALG
  int blockSize;
  // True when the cipher step checks and removes the padding itself.
  bool unpadsItself;
};

inline std::optional<PbeCipher> pbe_cipher(int code) {
  switch (code) {
    case T_PBE_MD2_DES:
    case T_PBE_MD5_DES:
      return PbeCipher{T_CIPHER_DES, 8, false};
    case T_PBE_SHA1_SEED:
    case T_PBE2_SHA1_SEED:
      return PbeCipher{T_CIPHER_SEED, 16, false};
    case T_PBE2_SHA1_DESEDE:
      return PbeCipher{T_CIPHER_3DES, 8, true};
    case T_PBE2_SHA1_NEAT:
    case T_PBE2_HAS160_NEAT:
      return PbeCipher{T_CIPHER_NEAT, 16, true};
    case T_PBE2_ARIA_CBC:
    case T_PBE_SHA1_ARIA:
      return PbeCipher{T_CIPHER_ARIA, 16, true};
    case T_PBE2_AES_CBC:
      return PbeCipher{T_CIPHER_AES, 16, true};
    default:
      return std::nullopt;
  }
}

// The salt length of mode 1.
inline int derived_salt_length(int code) {
  if (code == T_PBE2_SHA1_DESEDE) return 24;
  if (is_pbkdf2(code) || code == T_PBE_SHA1_ARIA) return 16;
  return 8;
}

// The length of the random IV of mode 1 (PBKDF2 codes).
inline int random_iv_length(int code) { return code == T_PBE2_SHA1_DESEDE ? 8 : 16; }

}  // namespace tk::keys
