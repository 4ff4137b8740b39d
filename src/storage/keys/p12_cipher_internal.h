// The password-based encryption of the PKCS#12 manner: key (ID 1) and IV
// (ID 2) from the PKCS#12 derivation, then CBC with PKCS#5 padding. Shrouded
// keys, key files and the encrypted contents of PKCS#12 files share it.
#pragma once

#include <cstdint>
#include <span>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/symmetric.h"

namespace tk::keys {

struct P12Cipher {
  int cipher;  // T_CIPHER_ALG
  int keyLength;
  int ivLength;
};

inline constexpr P12Cipher kP12TripleDes{T_CIPHER_3DES, 24, 8};
inline constexpr P12Cipher kP12Rc2Of40Bits{T_CIPHER_RC2_40, 5, 8};
inline constexpr P12Cipher kP12Seed{T_CIPHER_SEED, 16, 16};

// A PBEParameter {8 random salt bytes, iterations}, and its DER. 0; the
// random generator's code; 10001.
int new_pbe_parameter(T_CONTEXT* ctx, int iterations, asn1::PBEParameter& params,
                      asn1::Any& encoded);

// Encrypts `in` (padding added) into a new block. 0; 60006 the derivation
// failed; 30032; 20006.
int p12_encrypt(T_CONTEXT* ctx, const P12Cipher& cipher, const char* password,
                const asn1::PBEParameter& params, const CSSM_DATA* in, CSSM_DATA* out);

// Decrypts `in` (padding checked and removed) into a new block. 0; 10002 a
// count that is not a positive number; 60006; 30033 (a wrong password);
// 20006.
int p12_decrypt(T_CONTEXT* ctx, const P12Cipher& cipher, const char* password,
                std::span<const uint8_t> salt, int iterations, const CSSM_DATA* in, CSSM_DATA* out);

}  // namespace tk::keys
