// Result codes of the storage layer and of the services it starts.
#pragma once

inline constexpr int T_ERR_BASE64_ENCODE = 20009;
inline constexpr int T_ERR_BASE64_DECODE = 20010;
inline constexpr int T_ERR_NO_KM_CERT = 20016;
inline constexpr int T_ERR_CRYPTO_MEMORY = 30001;
inline constexpr int T_ERR_MEDIA_CONTEXT = 40000;
inline constexpr int T_ERR_MEDIA_INPUT = 40001;
inline constexpr int T_ERR_MEDIA_KIND = 40002;
inline constexpr int T_ERR_MEDIA_ITEM = 40003;
inline constexpr int T_ERR_MEDIA_REMOVE = 40004;
inline constexpr int T_ERR_REG_READ_SIGN_KEY = 40005;
inline constexpr int T_ERR_REG_READ_KM_KEY = 40006;
inline constexpr int T_ERR_REG_CREATE_USER = 40007;
inline constexpr int T_ERR_REG_WRITE_SIGN_KEY = 40008;  // also the smart card's extra file
inline constexpr int T_ERR_REG_WRITE_KM_KEY = 40009;
inline constexpr int T_ERR_MEDIA_READ = 40010;  // also the registry's "Sign" or "CA" certificate
inline constexpr int T_ERR_REG_READ_KM_CERT = 40011;
inline constexpr int T_ERR_REG_READ_CA_PUBS = 40012;
inline constexpr int T_ERR_MEDIA_WRITE = 40013;  // also the registry's "Sign" or "CA" certificate
inline constexpr int T_ERR_REG_WRITE_KM_CERT = 40014;
inline constexpr int T_ERR_REG_WRITE_CA_PUBS = 40015;
inline constexpr int T_ERR_CONFIG_READ = 40016;
inline constexpr int T_ERR_CONFIG_SAVE = 40017;
inline constexpr int T_ERR_NO_SECTION = 40018;
inline constexpr int T_ERR_REGISTRY = 40018;  // a registry key or value that fails
inline constexpr int T_ERR_CARD_PIN = 40019;
inline constexpr int T_ERR_OCSP_CONF = 50082;
inline constexpr int T_ERR_PKCS11_CONF = 50110;
inline constexpr int T_ERR_CONFIG_INPUT = 70001;
inline constexpr int T_ERR_STORE_CLASS = 70002;
inline constexpr int T_ERR_NO_CA_LIST = 70010;
inline constexpr int T_ERR_NO_MEDIA = 70011;
inline constexpr int T_ERR_NO_OCSP_CONF = 70018;
inline constexpr int T_ERR_NO_CONFIG_FILE = 70019;
inline constexpr int T_ERR_NO_NAMES = 120010;
