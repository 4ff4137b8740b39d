/*
 * Binds the vendor's USB-token library once per process and forwards file, PIN and card calls to
 * it. TI_LoadTokenLibrary must succeed first; each forwarding call looks up its entry point in the
 * shared slot and answers -1 when it is null.
 */
#include "storage/token/token_library.h"

#include "env/alloc.h"
#include "storage/config/cm_context.h"

tk::config::LibrarySlot& TI_TokenLibrary() {
  static tk::config::LibrarySlot slot;
  return slot;
}

namespace {

// The cast is unchecked: Fn must be the signature that belongs to which.
template <typename Fn>
Fn key_entry(T_KEY_ENTRY which) {
  return reinterpret_cast<Fn>(TI_TokenLibrary().entry(which));
}

}  // namespace

int TI_LoadTokenLibrary(T_CERTMGR_CONTEXT* cm, const char* path) {
  tk::config::LibrarySlot& slot = TI_TokenLibrary();
  // With a library already loaded, path is ignored.
  if (slot.module() != nullptr) return 0;
  char* file = TI_VendorLibraryFile(cm, path, "TravoSKey.dll");
  // The names must stay in the order of T_KEY_ENTRY, which indexes them: KEY_GET_FILE is 1, the
  // second name.
  const int rc =
      slot.load(file, {"Key_PutFile", "Key_GetFile", "Key_ChangePassword", "Key_CheckCard"});
  T_Free(cm != nullptr ? cm->owner : nullptr, file);
  return rc;
}

int TI_UnloadTokenLibrary() { return TI_TokenLibrary().unload(); }

int TI_TokenGetFile(T_CERTMGR_CONTEXT*, const char* name, const char* pin, CSSM_DATA* out) {
  const auto get = key_entry<Key_GetFileFn>(KEY_GET_FILE);
  if (get == nullptr || out == nullptr || out->Data == nullptr) return -1;
  // Saved because the library overwrites Length with the object's size: 1024 in and 1500 back is a
  // failure.
  const uint32_t capacity = out->Length;
  if (get(name, pin, out) == -1 || out->Length > capacity) {
    out->Length = 0;
    return -1;
  }
  return 0;
}

int TI_TokenPutFile(T_CERTMGR_CONTEXT*, const char* name, const char* pin, const CSSM_DATA* data) {
  const auto put = key_entry<Key_PutFileFn>(KEY_PUT_FILE);
  return put != nullptr ? put(name, pin, data) : -1;
}

int T_CheckUsbToken(T_CONTEXT*) {
  const auto check = key_entry<Key_CheckCardFn>(KEY_CHECK_CARD);
  return check != nullptr ? check() : -1;
}

int T_ChangeUsbTokenPin(T_CONTEXT*, const char* oldPin, const char* newPin) {
  const auto change = key_entry<Key_ChangePasswordFn>(KEY_CHANGE_PASSWORD);
  return change != nullptr ? change(oldPin, newPin) : -1;
}
