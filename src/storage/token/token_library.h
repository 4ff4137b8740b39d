// The maker's USB-token library "TravoSKey.dll", bound once per process. A
// certificate set is four named objects in the token ("SignPriv",
// "EncPriv", "SignCert", "EncCert").
//
// Object reads take the caller's buffer in a CSSM_DATA whose Length, on the
// way in, is the buffer's capacity; an answer longer than that is a failure.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/config/library_slot.h"

struct T_CERTMGR_CONTEXT;

// The entry points, in the order they are resolved.
enum T_KEY_ENTRY { KEY_PUT_FILE, KEY_GET_FILE, KEY_CHANGE_PASSWORD, KEY_CHECK_CARD };

using Key_GetFileFn = int (*)(const char* name, const char* pin, CSSM_DATA* out);
using Key_PutFileFn = int (*)(const char* name, const char* pin, const CSSM_DATA* data);
using Key_ChangePasswordFn = int (*)(const char* oldPin, const char* newPin);
using Key_CheckCardFn = int (*)();

tk::config::LibrarySlot& TI_TokenLibrary();

// Loads the library from `path`, or from the product folder as
// "TravoSKey.dll" when that is null or empty, and resolves the four entry
// points. 0 (also when one is loaded already); -1 when the library or an
// entry point is missing (the library stays loaded).
int TI_LoadTokenLibrary(T_CERTMGR_CONTEXT* cm, const char* path);
// Unloads it: 0, or -1 when none is loaded.
int TI_UnloadTokenLibrary();

// Key_GetFile into the caller's buffer: 0, or -1 without the library, when
// it answers -1 or the object does not fit.
int TI_TokenGetFile(T_CERTMGR_CONTEXT* cm, const char* name, const char* pin, CSSM_DATA* out);
// Key_PutFile's answer (negative is failure); -1 without the library.
int TI_TokenPutFile(T_CERTMGR_CONTEXT* cm, const char* name, const char* pin,
                    const CSSM_DATA* data);
// Key_CheckCard's answer; -1 without the library.
int T_CheckUsbToken(T_CONTEXT* ctx);
// Key_ChangePassword's answer; -1 without the library.
int T_ChangeUsbTokenPin(T_CONTEXT* ctx, const char* oldPin, const char* newPin);
