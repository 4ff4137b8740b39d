/*
 * Keeps the process's single token binding and runs its life cycle: open, token information,
 * login, PIN change and close. T_OpenPkcs11Token fills the shared state with module, slot and
 * session, and the later calls work on that state, so it has to come first. Most results pass
 * through stored(), which also leaves them in the context's lastError. The module's file name is
 * kept outside the state, so it outlives a close and lets other code bind the same module again.
 */
#include "storage/token/token_handling.h"

#include <string>

#include "env/alloc.h"
#include "foundation/text/cp949.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/token/pkcs11_binding.h"

namespace {

// Changed only by T_OpenPkcs11Token; a pointer from TI_TokenModuleFile should not be kept across
// that call, which may move the text.
std::string& chosen_module() {
  static std::string file;
  return file;
}

int stored(T_CONTEXT* ctx, int rc) {
  ctx->lastError = rc;
  return rc;
}

// A PIN as UTF-8 in a block that is wiped when it goes.
struct Utf8Pin {
  T_CONTEXT* ctx;
  CSSM_DATA text{0, nullptr};
  // The wipe must come before T_Free, while the block still belongs to this object. Being a
  // destructor, it covers every return of T_ChangePkcs11Pin.
  ~Utf8Pin() {
    if (text.Data != nullptr) plat::secure_wipe(text.Data, text.Length);
    T_Free(ctx, text.Data);
  }
};

}  // namespace

T_TOKEN_STATE& TI_TokenState() {
  static T_TOKEN_STATE state{};
  return state;
}

const char* TI_TokenModuleFile() { return chosen_module().c_str(); }

int T_OpenPkcs11Token(T_CONTEXT* ctx, int* opened, T_PKCS11_DRIVER* driver) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return -1;
  T_TOKEN_STATE& s = TI_TokenState();
  // The old binding goes before the driver is checked, so a call with a null driver still ends it.
  T_ClosePkcs11Token(ctx);
  if (opened != nullptr) *opened = 0;
  if (driver == nullptr || driver->moduleFile == nullptr) return stored(ctx, -1);
  chosen_module() = driver->moduleFile;
  // Each step needs the result of the one before: the slot search uses the function list, the
  // session uses the slot.
  if (T_LoadPkcs11Module(ctx, &s.functions, &s.module, driver->moduleFile) != 0 ||
      T_FindPkcs11Slot(ctx, s.functions, &s.slot) != 0 ||
      T_OpenPkcs11Session(ctx, s.functions, s.slot, &s.session) != 0)
    return stored(ctx, -1);
  if (opened != nullptr) *opened = 1;
  return stored(ctx, 0);
}

int T_GetPkcs11TokenInfo(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  T_TOKEN_STATE& s = TI_TokenState();
  if (s.functions == nullptr) return stored(ctx, -1);
  // Filled locally first, so a refused call leaves the earlier token information in place.
  CK_TOKEN_INFO info{};
  if (s.functions->C_GetTokenInfo(s.slot, &info) != CKR_OK) return stored(ctx, -1);
  s.tokenInfo = info;
  return stored(ctx, 0);
}

const char* T_GetPkcs11TokenSerial() {
  return reinterpret_cast<const char*>(TI_TokenState().tokenInfo.serialNumber);
}

const char* T_GetPkcs11TokenModel() {
  return reinterpret_cast<const char*>(TI_TokenState().tokenInfo.model);
}

int T_LoginPkcs11Token(T_CONTEXT* ctx, const char* pin) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  T_TOKEN_STATE& s = TI_TokenState();
  return stored(
      ctx, T_LoginPkcs11(ctx, s.functions, s.session, &s.kmPinLocked, &s.signPinLocked, pin, 0));
}

int T_ChangePkcs11Pin(T_CONTEXT* ctx, const char* oldPin, const char* newPin) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const int login = T_LoginPkcs11Token(ctx, oldPin);
  // With newPin missing and a good login the result is 0, although no PIN was changed.
  if (login != 0 || oldPin == nullptr || newPin == nullptr) return stored(ctx, login);
  Utf8Pin oldText{ctx}, newText{ctx};
  if (T_Cp949ToUtf8(ctx, oldPin, &oldText.text) != 0 ||
      T_Cp949ToUtf8(ctx, newPin, &newText.text) != 0)
    return stored(ctx, -1);
  const T_TOKEN_STATE& s = TI_TokenState();
  const CK_RV rv = s.functions->C_SetPIN(s.session, oldText.text.Data, oldText.text.Length,
                                         newText.text.Data, newText.text.Length);
  return stored(ctx, rv == CKR_OK ? 0 : -1);
}

int T_ResetPkcs11Token() {
  TI_TokenState() = T_TOKEN_STATE{};
  return 0;
}

void T_ClosePkcs11Token(T_CONTEXT* ctx) {
  T_TOKEN_STATE& s = TI_TokenState();
  // Without a context the module is not unloaded, but the state is cleared all the same.
  if (ctx != nullptr && s.module != nullptr) T_UnloadPkcs11Module(ctx, &s.functions, &s.module);
  T_ResetPkcs11Token();
}
