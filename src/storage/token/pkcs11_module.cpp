// Binding a PKCS#11 module: load, slot, session, login, unload.
#include <cstring>
#include <vector>

#include "env/alloc.h"
#include "plat/dynlib.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/token/pkcs11_binding.h"

namespace {

// The longest PIN passed on; a longer one is cut as the login always did.
constexpr std::size_t kMaxPin = 99;

}  // namespace

int T_LoadPkcs11Module(T_CONTEXT* ctx, CK_FUNCTION_LIST** list, void** module,
                       const char* fileName) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || module == nullptr) return -1;
  // A set *list means the module is bound and initialised, so repeated calls are harmless.
  if (*list != nullptr) return 0;
  if (fileName == nullptr) return -1;
  // A module left open by an earlier failed attempt is used again instead of being opened a second
  // time.
  if (*module == nullptr) *module = plat::library_open(fileName);
  if (*module == nullptr) return -1;
  auto get =
      reinterpret_cast<CK_C_GetFunctionList>(plat::library_symbol(*module, "C_GetFunctionList"));
  CK_FUNCTION_LIST* functions = nullptr;
  if (get == nullptr || get(&functions) != CKR_OK || functions == nullptr ||
      functions->C_Initialize == nullptr)
    return -1;
  CK_C_INITIALIZE_ARGS args{};
  // With no mutex callbacks given, this flag lets the module use the system's own locks, which
  // calls from several threads need.
  args.flags = CKF_OS_LOCKING_OK;
  const CK_RV rv = functions->C_Initialize(&args);
  // *list is set only past this point, so callers never see a function list whose C_Initialize
  // failed.
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) return -1;
  *list = functions;
  return 0;
}

int T_UnloadPkcs11Module(T_CONTEXT* ctx, CK_FUNCTION_LIST** list, void** module) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || module == nullptr) return 0;
  if (*list != nullptr && *module != nullptr) {
    (*list)->C_Finalize(nullptr);
    // Closing comes after C_Finalize because the function list belongs to the module and cannot be
    // used once it is unloaded.
    plat::library_close(*module);
    *list = nullptr;
    *module = nullptr;
  }
  return 0;
}

int T_FindPkcs11Slot(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SLOT_ID* slot) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || slot == nullptr) return -1;
  *slot = static_cast<CK_SLOT_ID>(-1);
  CK_ULONG count = 0;
  // Counting every slot leaves room for tokens put in between the calls.
  CK_RV rv = list->C_GetSlotList(CK_FALSE, nullptr, &count);
  if (rv != CKR_OK && rv != CKR_BUFFER_TOO_SMALL) return -1;
  // The limit keeps an absurd count from sizing the vector below.
  if (count == 0 || count > 4096) return -1;
  std::vector<CK_SLOT_ID> slots(count);
  // count goes in as the array's capacity and comes back as the number of slots holding a token.
  // With four slots and one token it goes from 4 to 1, and only slots[0] is examined.
  if (list->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return -1;
  // Slots can vanish between the two calls, never appear beyond the array.
  if (count > slots.size()) return -1;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_SLOT_INFO info{};
    // A slot whose information cannot be read is skipped, and the search goes on with the next.
    if (list->C_GetSlotInfo(slots[i], &info) == CKR_OK && info.flags != 0) {
      *slot = slots[i];
      return 0;
    }
  }
  return -1;
}

int T_OpenPkcs11Session(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SLOT_ID slot,
                        CK_SESSION_HANDLE* session) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || session == nullptr) return -1;
  // PKCS#11 requires CKF_SERIAL_SESSION on every session, so the read-only retry drops only
  // CKF_RW_SESSION.
  CK_RV rv =
      list->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, session);
  if (rv == CKR_TOKEN_WRITE_PROTECTED)
    rv = list->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, session);
  return rv == CKR_OK ? 0 : -1;
}

int T_ClosePkcs11Session(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE* session,
                         void* buffer) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  int rc = 0;
  // Handle 0 stands for no session. It is cleared even when closing fails, so a second call does
  // not close it again, and buffer is freed in either case.
  if (list != nullptr && session != nullptr && *session != 0) {
    if (list->C_CloseSession(*session) != CKR_OK) rc = -1;
    *session = 0;
  }
  T_Free(ctx, buffer);
  return rc;
}

int T_LoginPkcs11(T_CONTEXT* ctx, CK_FUNCTION_LIST* list, CK_SESSION_HANDLE session, int* kmLocked,
                  int* signLocked, const char* pin, int which) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (list == nullptr || pin == nullptr) return -1;
  CK_BYTE copy[kMaxPin + 1]{};
  // The bound cuts the PIN to fit the array: 120 characters give n = 99, and the last byte of copy
  // stays zero.
  const std::size_t n = strnlen(pin, kMaxPin);
  std::memcpy(copy, pin, n);
  const auto length = static_cast<CK_ULONG>(n);  // at most kMaxPin
  CK_RV rv = list->C_Login(session, CKU_USER, copy, length);
  // Login state is shared by all the application's sessions with the token, so an earlier login
  // would hide whether this PIN is right. Logging out first makes the module check it; if it is
  // refused, the user stays logged out.
  if (rv == CKR_USER_ALREADY_LOGGED_IN) {
    list->C_Logout(session);
    rv = list->C_Login(session, CKU_USER, copy, length);
  }
  // Wiped ahead of the switch, so each return below leaves no PIN on the stack.
  plat::secure_wipe(copy, sizeof copy);
  switch (rv) {
    case CKR_OK:
      return 0;
    case CKR_PIN_LOCKED:
      // The flags are only ever set here; a later successful login does not reset them.
      if (which == 1 && kmLocked != nullptr) *kmLocked = 1;
      if (which == 2 && signLocked != nullptr) *signLocked = 1;
      return static_cast<int>(rv);
    case CKR_PIN_INCORRECT:
    case CKR_PIN_LEN_RANGE:
      return static_cast<int>(rv);
    default:
      return -1;
  }
}
