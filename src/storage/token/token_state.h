// The one bound PKCS#11 module and session of the process, used by the
// token objects and by signing on the token from the control's one thread.
#pragma once

#include "storage/token/pkcs11_types.h"

struct T_TOKEN_STATE {
  void* module;  // the loaded module, null when none
  CK_SESSION_HANDLE session;
  CK_TOKEN_INFO tokenInfo;
  CK_SLOT_ID slot;
  CK_FUNCTION_LIST* functions;
  int kmPinLocked;    // a key-management login answered CKR_PIN_LOCKED
  int signPinLocked;  // the same for a signing login
};
