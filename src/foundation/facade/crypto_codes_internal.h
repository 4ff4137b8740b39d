// The result codes of the crypto facades (the 30000 family, and the two of
// the GPKI cipher), beside the shared ones of env/result.h.
#pragma once

#include "env/result.h"

// T_Digest returns this for a null output record too, not only when memory runs out.
inline constexpr int T_ERR_CRYPTO_MEMORY = 30001;
inline constexpr int T_ERR_KEY_GENERATION = 30002;
inline constexpr int T_ERR_CIPHER_MODE = 30004;
inline constexpr int T_ERR_ENCRYPT_INIT = 30005;
inline constexpr int T_ERR_ENCRYPT_UPDATE = 30006;
inline constexpr int T_ERR_ENCRYPT_FINAL = 30007;
inline constexpr int T_ERR_UNKNOWN_CIPHER = 30008;
inline constexpr int T_ERR_DECRYPT_INIT = 30010;
inline constexpr int T_ERR_DECRYPT_UPDATE = 30011;
inline constexpr int T_ERR_DIGEST_INIT = 30015;
inline constexpr int T_ERR_DIGEST_UPDATE = 30016;
inline constexpr int T_ERR_DIGEST_FINAL = 30017;
inline constexpr int T_ERR_MAC_INIT = 30019;
inline constexpr int T_ERR_MAC_FINAL = 30021;
inline constexpr int T_ERR_TDES_ENCRYPT = 30023;
inline constexpr int T_ERR_TDES_DECRYPT = 30024;
inline constexpr int T_ERR_RC2_AES_ENCRYPT = 30025;
inline constexpr int T_ERR_RC2_DECRYPT = 30026;
inline constexpr int T_ERR_MESSAGE_ENCRYPT = 30032;
inline constexpr int T_ERR_MESSAGE_DECRYPT = 30033;
// The CryptoAPI signature variants use this for any code but RSA with SHA-1, and the NEAT cipher
// when no GPKI library is bound.
inline constexpr int T_ERR_UNDEFINED_ALGORITHM = 60004;
// Covers an RSA size or a curve that is not supported as well as a failure of the generator
// itself.
inline constexpr int T_ERR_KEYPAIR_GENERATION = 30003;
// Elliptic-curve encryption fails with 30028 and decryption with 30031. The signature code shares
// the group: a failed private-key operation is 30030, a signature that does not verify 30029.
inline constexpr int T_ERR_PUBLIC_ENCRYPT = 30028;
inline constexpr int T_ERR_PUBLIC_DECRYPT = 30029;
inline constexpr int T_ERR_PRIVATE_ENCRYPT = 30030;
inline constexpr int T_ERR_PRIVATE_DECRYPT = 30031;
inline constexpr int T_ERR_NO_SESSION_KEY = 30034;
inline constexpr int T_ERR_MESSAGE_SIGNATURE = 80014;
inline constexpr int T_ERR_MAKE_SIGNATURE = 80015;
inline constexpr int T_ERR_PROVIDER = 40020;
inline constexpr int T_ERR_SIGNATURE_MISMATCH = 50024;
inline constexpr int T_ERR_OCSP_DIGEST = 50044;
// Returned but not stored, as there is no context to hold it.
inline constexpr int T_ERR_SIGN_NO_CONTEXT = 60000;
inline constexpr int T_ERR_SIGN_INPUT = 60001;
inline constexpr int T_ERR_HASH_CHOICE = 60003;
inline constexpr int T_ERR_SIGN_DIGEST = 60006;
inline constexpr int T_ERR_CMP_DIGEST = 80005;
