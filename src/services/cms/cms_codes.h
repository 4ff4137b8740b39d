// Result codes of the CMS messages (the 60000 family), beside the shared
// ones of env/result.h.
#pragma once

#include "env/result.h"

inline constexpr int T_ERR_CMS_NO_CONTEXT = 60000;
inline constexpr int T_ERR_CMS_INPUT = 60001;
inline constexpr int T_ERR_CMS_CERT_SET = 60002;
inline constexpr int T_ERR_CMS_ALGORITHM = 60004;
inline constexpr int T_ERR_CMS_DIGEST = 60006;
inline constexpr int T_ERR_CMS_OTHER_TYPE = 60012;
inline constexpr int T_ERR_CMS_UNKNOWN_TYPE = 60013;
inline constexpr int T_ERR_CMS_NO_CA_CERTS = 60014;
inline constexpr int T_ERR_CMS_NO_SIGNER = 60015;
inline constexpr int T_ERR_CMS_NO_CERTS = 60016;
inline constexpr int T_ERR_CMS_NO_CONTENT = 60017;
inline constexpr int T_ERR_CMS_NO_ECONTENT = 60026;
inline constexpr int T_ERR_CMS_NO_SIGNER_CERT = 60027;
inline constexpr int T_ERR_CMS_MESSAGE_DIGEST = 50024;
// What a road answers where its platform is missing (no CryptoAPI).
inline constexpr int T_ERR_CMS_PROVIDER = 40020;
