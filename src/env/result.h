// Result codes shared across the toolkit. Every toolkit function stores its
// result in the context and returns it; 0 is success.
#pragma once

#include "env/context.h"

inline constexpr int T_OK = 0;
inline constexpr int T_ERR_NO_CONTEXT = -1;

inline constexpr int T_ERR_ASN1_INIT = 10000;
inline constexpr int T_ERR_ASN1_ENCODE = 10001;
inline constexpr int T_ERR_ASN1_DECODE = 10002;
inline constexpr int T_ERR_TIME_TEXT = 10005;
inline constexpr int T_ERR_NAME_FORMAT = 10006;
inline constexpr int T_ERR_CERT_EXTENSIONS = 10007;
inline constexpr int T_ERR_BAD_INPUT = 10009;
inline constexpr int T_ERR_FILE_OPEN = 20000;
inline constexpr int T_ERR_FILE_READ = 20001;
inline constexpr int T_ERR_FILE_WRITE = 20002;
inline constexpr int T_ERR_MAKE_DIR = 20005;
inline constexpr int T_ERR_MEMORY = 20006;
inline constexpr int T_ERR_INPUT = 20007;
inline constexpr int T_ERR_PASSWORD_MIX = 20011;
inline constexpr int T_ERR_PASSWORD_REPEAT = 20012;
inline constexpr int T_ERR_CRYPTO_INPUT = 30000;
// Also the status a failed padding check leaves in the session marker.
inline constexpr int T_ERR_KEY_LENGTH = 30027;
inline constexpr int T_ERR_CERT_NO_CONTEXT = 50000;
inline constexpr int T_ERR_CERT_INPUT = 50001;
inline constexpr int T_ERR_CERT_DECODE = 50002;
inline constexpr int T_ERR_NOT_LDAP_URL = 50005;
inline constexpr int T_ERR_NO_CRL_DP = 50006;
inline constexpr int T_ERR_UNKNOWN_ALGORITHM = 60004;
inline constexpr int T_ERR_NOT_INITIALISED = 70000;
// CMP and the network services.
inline constexpr int T_ERR_CMP_NO_CONTEXT = 80000;
inline constexpr int T_ERR_CMP_INPUT = 80001;
inline constexpr int T_ERR_CONNECT = 80006;
inline constexpr int T_ERR_SEND = 80007;
inline constexpr int T_ERR_RECEIVE = 80008;
inline constexpr int T_ERR_SET_CLOCK = 80022;
inline constexpr int T_ERR_SERVER_TIME = 80023;  // a time server's answer is not believable
inline constexpr int T_ERR_GPKI = 100000;

// Stores a result code in the context, when there is one, and returns it.
inline int TI_SetResult(T_CONTEXT* ctx, int code) {
  if (ctx != nullptr) ctx->lastError = code;
  return code;
}

// Runs a function body whose only exception is memory running out (20006):
// exceptions never leave a toolkit function.
template <class Body>
int TI_Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return T_ERR_MEMORY;
  }
}
