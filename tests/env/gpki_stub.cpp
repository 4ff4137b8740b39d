// A stand-in GPKI library: every entry point answers 0, so that binding can be
// tested with a library that has all of them or lacks one.
#include <cstdint>

#ifdef _WIN32
#define GPKI_EXPORT extern "C" __declspec(dllexport)
#else
#define GPKI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

struct GPKI_BINSTR;

GPKI_EXPORT int GPKI_API_Init(void**, const char*) { return 0; }
GPKI_EXPORT int GPKI_API_Finish(void**) { return 0; }
GPKI_EXPORT int GPKI_API_GetErrInfo(void*, int, char*) { return 0; }
GPKI_EXPORT int GPKI_BINSTR_Create(GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_BINSTR_Delete(GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_BINSTR_SetData(const uint8_t*, int, GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_CERT_Verify(void*, GPKI_BINSTR*, GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_CERT_VerifyByIVS(void*, const char*, GPKI_BINSTR*, GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_PRIKEY_Encrypt(void*, int, const char*, GPKI_BINSTR*, GPKI_BINSTR*) {
  return 0;
}
GPKI_EXPORT int GPKI_PRIKEY_Decrypt(void*, const char*, GPKI_BINSTR*, GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_PRIKEY_ChangePasswd(void*, GPKI_BINSTR*, const char*, const char*,
                                         GPKI_BINSTR*) {
  return 0;
}
GPKI_EXPORT int GPKI_CRYPT_SetKeyAndIV(void*, int, GPKI_BINSTR*, GPKI_BINSTR*) { return 0; }
GPKI_EXPORT int GPKI_CRYPT_Encrypt(void*, GPKI_BINSTR*, GPKI_BINSTR*) { return 0; }
#ifndef GPKI_STUB_WITHOUT_CRYPT_DECRYPT
GPKI_EXPORT int GPKI_CRYPT_Decrypt(void*, GPKI_BINSTR*, GPKI_BINSTR*) { return 0; }
#endif
