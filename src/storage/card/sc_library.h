// The maker's smart-card library "SmartCard.dll", bound once per process,
// and the card operations that go through it or, in direct mode (the
// certificate-manager context's direct PC/SC flag), straight to the reader.
//
// Every entry point answers an int, negative for failure. File calls take
// the caller's buffer in a CSSM_DATA whose Length, on the way in, is the
// buffer's capacity; an answer longer than that is a failure.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/config/library_slot.h"

struct T_CERTMGR_CONTEXT;

// The entry points, in the order they are resolved.
enum T_SC_ENTRY {
  TSC_GET_CUR_COM_PORT,
  TSC_CHECK_CARD,
  TSC_GET_FILE,
  TSC_PUT_FILE,
  TSC_CHANGE_PASSWORD,
  TSC_PUT_FILE_SIGN,
  TSC_PUT_FILE_KM,
  TSC_GET_FILE_SIGN,
  TSC_GET_FILE_KM,
  TSC_CHANGE_PASSWORD_EX,
};

using TSC_PortFn = int (*)(int);
using TSC_GetFileFn = int (*)(int port, const char* file, const char* pin, CSSM_DATA* out);
using TSC_PutFileFn = int (*)(int port, const char* file, const char* pin, const CSSM_DATA* data);
using TSC_ChangePasswordFn = int (*)(int port, const char* oldPin, const char* newPin);

tk::config::LibrarySlot& TI_SmartCardLibrary();

// Loads the library from `path`, or from the product folder as
// "SmartCard.dll" when that is null or empty, and resolves the ten entry
// points. 0 (also when one is loaded already); -1 when the library or an
// entry point is missing (the library stays loaded).
int TI_LoadSmartCardLibrary(T_CERTMGR_CONTEXT* cm, const char* path);
// Unloads it: 0, or -1 when none is loaded.
int TI_UnloadSmartCardLibrary();

// TSC_GetCurComPort(selector); -1 without the library.
int T_GetSmartCardPort(T_CONTEXT* ctx, int selector);
// Direct mode: 0 when a card is in the reader, else -1. Library mode:
// TSC_CheckCard(port) as it answers; -1 without the library or
// certificate-manager context. A negative answer drops the cached items.
int T_CheckSmartCard(T_CONTEXT* ctx, int port);
// TSC_ChangePasswordEX, then TSC_ChangePassword when that answers a
// negative value; the last answer. -1 without the library; there is no
// direct-mode PIN change. Drops the cached items.
int T_ChangeSmartCardPin(T_CONTEXT* ctx, int port, const char* oldPin, const char* newPin);
// Direct mode: the card's PIN check (0 or -1). Library mode: 0, since the
// library checks the PIN passed with each file call. -1 without a context.
int T_VerifySmartCardPin(T_CONTEXT* ctx, const char* pin);
