// Binding of the GPKI library "gpkiapi.dll": government certificate checks,
// GPKI private keys and the NEAT cipher. The library is optional; callers
// test only the module handle, which is set only when all 14 functions are.
#pragma once

#include <cstdint>

struct T_CONTEXT;
struct T_ENV;

// The library's byte-string record: a data pointer, then a length.
struct GPKI_BINSTR {
  uint8_t* data;
  int length;
};

// Every GPKI call returns 0 on success and nonzero on failure.
using GPKI_API_Init_Fn = int (*)(void** handle, const char* toolkitFolder);
using GPKI_API_Finish_Fn = int (*)(void** handle);
using GPKI_API_GetErrInfo_Fn = int (*)(void* handle, int size, char* text);
using GPKI_BINSTR_Create_Fn = int (*)(GPKI_BINSTR* s);
using GPKI_BINSTR_Delete_Fn = int (*)(GPKI_BINSTR* s);
using GPKI_BINSTR_SetData_Fn = int (*)(const uint8_t* data, int length, GPKI_BINSTR* s);
using GPKI_CERT_Verify_Fn = int (*)(void* handle, GPKI_BINSTR* cert, GPKI_BINSTR* caCert);
using GPKI_CERT_VerifyByIVS_Fn = int (*)(void* handle, const char* confPath, GPKI_BINSTR* cert,
                                         GPKI_BINSTR* caCert);
using GPKI_PRIKEY_Encrypt_Fn = int (*)(void* handle, int algorithm, const char* password,
                                       GPKI_BINSTR* in, GPKI_BINSTR* out);
using GPKI_PRIKEY_Decrypt_Fn = int (*)(void* handle, const char* password, GPKI_BINSTR* in,
                                       GPKI_BINSTR* out);
using GPKI_PRIKEY_ChangePasswd_Fn = int (*)(void* handle, GPKI_BINSTR* in, const char* oldPassword,
                                            const char* newPassword, GPKI_BINSTR* out);
using GPKI_CRYPT_SetKeyAndIV_Fn = int (*)(void* handle, int algorithm, GPKI_BINSTR* key,
                                          GPKI_BINSTR* iv);
using GPKI_CRYPT_Encrypt_Fn = int (*)(void* handle, GPKI_BINSTR* in, GPKI_BINSTR* out);
using GPKI_CRYPT_Decrypt_Fn = int (*)(void* handle, GPKI_BINSTR* in, GPKI_BINSTR* out);

struct T_GPKI_API {
  void* module;  // null when the library is absent or incomplete
  GPKI_API_Init_Fn GPKI_API_Init;
  GPKI_API_Finish_Fn GPKI_API_Finish;
  GPKI_API_GetErrInfo_Fn GPKI_API_GetErrInfo;
  GPKI_BINSTR_Create_Fn GPKI_BINSTR_Create;
  GPKI_BINSTR_Delete_Fn GPKI_BINSTR_Delete;
  GPKI_BINSTR_SetData_Fn GPKI_BINSTR_SetData;
  GPKI_CERT_Verify_Fn GPKI_CERT_Verify;
  GPKI_CERT_VerifyByIVS_Fn GPKI_CERT_VerifyByIVS;
  GPKI_PRIKEY_Encrypt_Fn GPKI_PRIKEY_Encrypt;
  GPKI_PRIKEY_Decrypt_Fn GPKI_PRIKEY_Decrypt;
  GPKI_PRIKEY_ChangePasswd_Fn GPKI_PRIKEY_ChangePasswd;
  GPKI_CRYPT_SetKeyAndIV_Fn GPKI_CRYPT_SetKeyAndIV;
  GPKI_CRYPT_Encrypt_Fn GPKI_CRYPT_Encrypt;
  GPKI_CRYPT_Decrypt_Fn GPKI_CRYPT_Decrypt;
};

inline constexpr const char* T_GPKI_LIBRARY_NAME = "gpkiapi.dll";

// Binds the library from the toolkit folder. Always 0: a missing or
// incomplete library is not an error of the start.
int TI_LoadGpkiApi(T_ENV* env, const char* toolkitFolder);
// Frees the library and clears the binding; always 0.
int TI_UnloadGpkiApi(T_ENV* env);
// The binding of the context's environment; null (70000 stored) without one.
T_GPKI_API* T_GetGpkiApi(T_CONTEXT* ctx);
