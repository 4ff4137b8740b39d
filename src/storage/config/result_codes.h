// Result codes of the storage layer and of the services it starts.
#pragma once

inline constexpr int T_ERR_CRYPTO_MEMORY = 30001;
inline constexpr int T_ERR_MEDIA_INPUT = 40001;
inline constexpr int T_ERR_MEDIA_KIND = 40002;
inline constexpr int T_ERR_CONFIG_READ = 40016;
inline constexpr int T_ERR_CONFIG_SAVE = 40017;
inline constexpr int T_ERR_NO_SECTION = 40018;
inline constexpr int T_ERR_OCSP_CONF = 50082;
inline constexpr int T_ERR_PKCS11_CONF = 50110;
inline constexpr int T_ERR_CONFIG_INPUT = 70001;
inline constexpr int T_ERR_NO_CA_LIST = 70010;
inline constexpr int T_ERR_NO_MEDIA = 70011;
inline constexpr int T_ERR_NO_OCSP_CONF = 70018;
inline constexpr int T_ERR_NO_CONFIG_FILE = 70019;
inline constexpr int T_ERR_NO_NAMES = 120010;
