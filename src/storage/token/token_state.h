// The one bound PKCS#11 module and session of the process, used by the
// token objects and by signing on the token from the control's one thread.
#pragma once

#include "storage/token/pkcs11_types.h"

#ifdef _WIN32
#pragma pack(push, 1)
#endif
struct CK_TOKEN_INFO {
  CK_BYTE label[32];
  CK_BYTE manufacturerID[32];
  CK_BYTE model[16];
  CK_BYTE serialNumber[16];
  CK_FLAGS flags;
  CK_ULONG ulMaxSessionCount;
  CK_ULONG ulSessionCount;
  CK_ULONG ulMaxRwSessionCount;
  CK_ULONG ulRwSessionCount;
  CK_ULONG ulMaxPinLen;
  CK_ULONG ulMinPinLen;
  CK_ULONG ulTotalPublicMemory;
  CK_ULONG ulFreePublicMemory;
  CK_ULONG ulTotalPrivateMemory;
  CK_ULONG ulFreePrivateMemory;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
  CK_BYTE utcTime[16];
};
#ifdef _WIN32
#pragma pack(pop)
#endif

struct T_TOKEN_STATE {
  void* module;  // the loaded module, null when none
  CK_SESSION_HANDLE session;
  CK_TOKEN_INFO tokenInfo;
  CK_SLOT_ID slot;
  CK_FUNCTION_LIST* functions;
  int kmPinLocked;    // a key-management login answered CKR_PIN_LOCKED
  int signPinLocked;  // the same for a signing login
};
