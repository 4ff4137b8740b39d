// The result codes of the crypto facades (the 30000 family, and the two of
// the GPKI cipher), beside the shared ones of env/result.h.
#pragma once

#include "env/result.h"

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
inline constexpr int T_ERR_UNDEFINED_ALGORITHM = 60004;
