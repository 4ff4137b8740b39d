// The process-wide PKCS#11 token binding the control opens when the user
// picks a token medium, with its token information, login and PIN change.
// Results are stored in the context as well as returned.
#pragma once

#include "env/context.h"
#include "storage/config/driver_list.h"
#include "storage/token/token_state.h"

// The one binding of the process.
T_TOKEN_STATE& TI_TokenState();
// The module file of the driver the last T_OpenPkcs11Token bound, for the
// calls that must bind it again; empty when none.
const char* TI_TokenModuleFile();

// Binds driver's module, picks the slot and opens a session into the state
// (a binding still held is released first). *opened = 1 and 0 when all
// three succeed, else -1; -1 also without a context or certificate-manager
// context. The configured driver list is left whole.
int T_OpenPkcs11Token(T_CONTEXT* ctx, int* opened, T_PKCS11_DRIVER* driver);
// The token information of the state's slot into the state: 0, or -1.
int T_GetPkcs11TokenInfo(T_CONTEXT* ctx);
// The 16 blank-padded characters, not zero-terminated, of the token's
// serial number and model in the state.
const char* T_GetPkcs11TokenSerial();
const char* T_GetPkcs11TokenModel();
// The user login on the state's session (codes of T_LoginPkcs11).
int T_LoginPkcs11Token(T_CONTEXT* ctx, const char* pin);
// Logs in with oldPin and sets newPin (both CP949 text, handed to the token
// as UTF-8). The login's code when it fails or a PIN is missing; else 0, or
// -1 when the token refuses the change.
int T_ChangePkcs11Pin(T_CONTEXT* ctx, const char* oldPin, const char* newPin);
// Forgets the binding without unloading it. 0.
int T_ResetPkcs11Token();
// Unloads the bound module (its sessions end with it) and clears the state.
void T_ClosePkcs11Token(T_CONTEXT* ctx);
