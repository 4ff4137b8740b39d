// The thin layer over a PKCS#11 module's function list: loading the module
// by full path, the slot, the session, the login, and the object and RSA
// signature calls the token storage and token signing stand on.
//
// All return 0 on success, 40000 without a context and -1 on other
// failures, except the login, which hands the PIN answers
// CKR_PIN_INCORRECT, CKR_PIN_LEN_RANGE and CKR_PIN_LOCKED back unchanged so
// that callers can report a wrong or locked PIN. Nothing is stored in the
// context. Every answer of the module and every length it returns is
// checked.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/token/pkcs11_types.h"
#include "storage/token/token_state.h"

// Binds the module at the full path fileName: C_GetFunctionList and
// C_Initialize with OS locking (a module already initialised in the
// process is fine). 0 at once when *list is set already. On failure the
// module stays loaded in *module, for T_UnloadPkcs11Module.
int T_LoadPkcs11Module(T_CONTEXT* ctx, CK_FUNCTION_LIST** list, void** module,
                       const char* fileName);
// C_Finalize and unloading when both are set; both are cleared. 0.
int T_UnloadPkcs11Module(T_CONTEXT* ctx, CK_FUNCTION_LIST** list, void** module);

// The first slot with a token whose slot information has a nonzero flags
// word; *slot = -1 and -1 when there is none.
int T_FindPkcs11Slot(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SLOT_ID* slot);

// A read-write session, or a read-only one on a write-protected token.
int T_OpenPkcs11Session(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SLOT_ID slot,
                        CK_SESSION_HANDLE* session);
// Closes the session when one is set (and clears it), then frees buffer (a
// T_Alloc block, may be null).
int T_ClosePkcs11Session(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE* session,
                         void* buffer);

// The user login with pin (at most 99 characters; the copy is wiped). A
// session already logged in is logged out and in again with this PIN.
// CKR_PIN_LOCKED also sets *kmLocked (which 1) or *signLocked (which 2).
int T_LoginPkcs11(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session, int* kmLocked,
                  int* signLocked, const char* pin, int which);

// The first object matching the template, in state's session.
int T_FindPkcs11Object(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, T_TOKEN_STATE* state,
                       CK_OBJECT_HANDLE* object, CK_ATTRIBUTE* templ, int count);
int TI_CreatePkcs11Object(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session,
                          CK_ATTRIBUTE* templ, int count, CK_OBJECT_HANDLE* object);
// The object's CKA_VALUE into a new T_Alloc block in out, whose Data must be
// null on the way in. -1 when the value cannot be read (sensitive or
// missing) or its length changes between the two calls.
int TI_GetPkcs11Value(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, T_TOKEN_STATE* state,
                      CK_OBJECT_HANDLE object, CSSM_DATA* out);

// CKM_RSA_PKCS over data (the caller's DigestInfo) with key. The signature
// is a new T_Alloc block in signature->Data; signature->Length is its
// length in bits (callers copy Length / 8 bytes).
int T_SignPkcs11(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session,
                 CK_OBJECT_HANDLE key, const CSSM_DATA* data, CSSM_DATA* signature);
// 0 only when the module accepts signature (bytes) over data with key.
int T_VerifyPkcs11(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session,
                   CK_OBJECT_HANDLE key, const CSSM_DATA* data, const CSSM_DATA* signature);
