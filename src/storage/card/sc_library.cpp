/*
 * Routes card operations to a loaded library or straight to the reader. Loading fills one
 * process-wide slot, and the library-backed calls look their function up there each time,
 * answering -1 when it is null. Checking a card and verifying a PIN test the context's direct flag
 * first; the port query and PIN change use the slot alone. Unloading, a PIN change and a failed
 * card check drop the cached items.
 */
#include "storage/card/sc_library.h"

#include "env/alloc.h"
#include "storage/card/card_cache.h"
#include "storage/card/direct_card.h"
#include "storage/config/cm_context.h"

tk::config::LibrarySlot& TI_SmartCardLibrary() {
  static tk::config::LibrarySlot slot;
  return slot;
}

int TI_LoadSmartCardLibrary(T_CERTMGR_CONTEXT* cm, const char* path) {
  tk::config::LibrarySlot& slot = TI_SmartCardLibrary();
  if (slot.module() != nullptr) return 0;
  char* file = TI_VendorLibraryFile(cm, path, "SmartCard.dll");
  // The names must stay in the order of T_SC_ENTRY, because sc_entry uses the enum value as the
  // index.
  const int rc =
      slot.load(file, {"TSC_GetCurComPort", "TSC_CheckCard", "TSC_GetFile", "TSC_PutFile",
                       "TSC_ChangePassword", "TSC_PutFileSign", "TSC_PutFileKM", "TSC_GetFileSign",
                       "TSC_GetFileKM", "TSC_ChangePasswordEX"});
  T_Free(cm != nullptr ? cm->owner : nullptr, file);
  return rc;
}

int TI_UnloadSmartCardLibrary() {
  TI_DropCardCache();
  return TI_SmartCardLibrary().unload();
}

namespace {

template <typename Fn>
Fn sc_entry(T_SC_ENTRY which) {
  // The cast checks nothing, so Fn has to match the signature of the entry asked for.
  return reinterpret_cast<Fn>(TI_SmartCardLibrary().entry(which));
}

bool direct_mode(const T_CONTEXT* ctx) {
  return ctx->certMgrCtx != nullptr && ctx->certMgrCtx->directPcsc != 0;
}

}  // namespace

int T_GetSmartCardPort(T_CONTEXT*, int selector) {
  const auto port = sc_entry<TSC_PortFn>(TSC_GET_CUR_COM_PORT);
  return port != nullptr ? port(selector) : -1;
}

int T_CheckSmartCard(T_CONTEXT* ctx, int port) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr) return -1;
  int rc = -1;
  if (direct_mode(ctx)) {
    rc = TI_DirectCheckCard(ctx->certMgrCtx);
  } else if (const auto check = sc_entry<TSC_PortFn>(TSC_CHECK_CARD); check != nullptr) {
    rc = check(port);
  }
  // Reached with -1 as well when no library is loaded, so the cache is emptied then too.
  if (rc < 0) TI_DropCardCache();
  return rc;
}

int T_ChangeSmartCardPin(T_CONTEXT*, int port, const char* oldPin, const char* newPin) {
  const auto changeEx = sc_entry<TSC_ChangePasswordFn>(TSC_CHANGE_PASSWORD_EX);
  const auto change = sc_entry<TSC_ChangePasswordFn>(TSC_CHANGE_PASSWORD);
  if (changeEx == nullptr && change == nullptr) return -1;
  // Done before the attempt, so the cache is empty even if the change fails.
  TI_DropCardCache();
  int rc = changeEx != nullptr ? changeEx(port, oldPin, newPin) : -1;
  if (rc < 0 && change != nullptr) rc = change(port, oldPin, newPin);
  return rc;
}

int T_VerifySmartCardPin(T_CONTEXT* ctx, const char* pin) {
  if (ctx == nullptr) return -1;
  if (!direct_mode(ctx)) return 0;
  return TI_DirectVerifyPin(ctx->certMgrCtx, pin) == 0 ? 0 : -1;
}
