// The cipher and digest names of the control's methods, compared without
// regard to case, and the sizes of each cipher's key and IV.
#pragma once

#include <optional>

struct AxCipherName {
  int code;  // T_CIPHER_ALG
  int keyBytes;
  int ivBytes;
};

// "SEED", "3DES", "NEAT", "RC2", "DES"; nullopt for another name or null.
std::optional<AxCipherName> AxCipherByName(const char* name);
// The cipher of a code in that table (the session key's cipher).
std::optional<AxCipherName> AxCipherByCode(int code);
// "MD2" 0, "MD5" 1, "SHA1" 2, "MD4" 3, "RIPEMD160" 4, "HAS160" 5, "SHA256" 6,
// "SHA384" 7, "SHA512" 8 (T_HASH_ALG); -1 for another name or null.
int AxDigestByName(const char* name);
