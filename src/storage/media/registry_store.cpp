// Items of the registry store: private keys under the private-key path,
// certificates under the certificate path, one text value each.
#include <array>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/registry.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/media/registry_store.h"

namespace {

// Each registry call in the code below passes this one root, so the paths handed around are
// relative to it.
constexpr auto kRoot = plat::RegRoot::current_user;

// The error codes travel with the value name, so read_value and write_value can report the code of
// the right item without knowing which number was asked for.
struct ValueSlot {
  const char* name;
  int readError;
  int writeError;
};

// By key number 1 and 2.
constexpr std::array<ValueSlot, 2> kKeyValues = {{
    {"Sign", T_ERR_REG_READ_SIGN_KEY, T_ERR_REG_WRITE_SIGN_KEY},
    {"Km", T_ERR_REG_READ_KM_KEY, T_ERR_REG_WRITE_KM_KEY},
}};

// By certificate number 0 to 3.
constexpr std::array<ValueSlot, 4> kCertValues = {{
    {"Sign", T_ERR_MEDIA_READ, T_ERR_MEDIA_WRITE},
    {"Km", T_ERR_REG_READ_KM_CERT, T_ERR_REG_WRITE_KM_CERT},
    {"CaPubs", T_ERR_REG_READ_CA_PUBS, T_ERR_REG_WRITE_CA_PUBS},
    {"CA", T_ERR_MEDIA_READ, T_ERR_MEDIA_WRITE},
}};

// Key numbers start at 1 and the table at 0, so key number 2 takes index 1, "Km". Any other
// number, 0 included, gives null, which the callers treat differently.
const ValueSlot* key_slot(int keyNo) {
  return keyNo == T_REG_KEY_SIGN || keyNo == T_REG_KEY_KM
             ? &kKeyValues[static_cast<std::size_t>(keyNo - 1)]
             : nullptr;
}

// The range is tested while the number is still signed; -1 cast to size_t first would become a
// huge index. 3 gives "CA", while 4 and -1 give null.
const ValueSlot* cert_slot(int certNo) {
  return certNo >= 0 && certNo < static_cast<int>(kCertValues.size())
             ? &kCertValues[static_cast<std::size_t>(certNo)]
             : nullptr;
}

// Where a value lives: its key path and its slot, null for a number the
// store has no value for.
struct Place {
  std::string path;
  // Points into the constant tables above, so it is never freed and stays valid after the Place is
  // gone.
  const ValueSlot* slot = nullptr;
};

// The owner of an item as the record gives it.
struct Owner {
  // The strings are borrowed from the caller and used only while the path is built.
  const char* base;
  const char* user;
  int directFolder;
  int scheme;
};

// 0, or the path's code 40000 or 40001 (stored).
int place_of(T_CONTEXT* ctx, const Owner& o, bool isCert, int storeClass, int number, Place& p) {
  // Without a context there is nowhere to store a code, so this one is only returned; the next
  // line has a context and stores it as well.
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_CONTEXT);
  std::array<char, T_REGISTRY_PATH_SIZE> buf{};
  const int rc = TI_BuildRegistryPath(ctx->certMgrCtx, o.base, o.user, o.directFolder, o.scheme,
                                      isCert ? 1 : 0, storeClass, buf.data());
  // The path builder has stored its own code already, so it is passed on without another
  // TI_SetResult.
  if (rc != T_OK) return rc;
  p.path = buf.data();
  // A null slot is not a failure here, because its meaning depends on the operation: reading and
  // deleting refuse it, writing a key then creates just the key, and writing a certificate does
  // nothing.
  p.slot = isCert ? cert_slot(number) : key_slot(number);
  return T_OK;
}

// On a failed registry read *text keeps what the caller had in it; only a failed copy sets it to
// null.
int read_value(T_CONTEXT* ctx, const std::string& path, const ValueSlot& slot, char** text) {
  if (text == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  std::string value;
  // Every status but ok ends in the slot's read code, so a missing value and an unreadable one
  // look the same to the caller.
  if (plat::reg_get_string(kRoot, path, slot.name, value) != plat::RegStatus::ok)
    return TI_SetResult(ctx, slot.readError);
  *text = TI_CopyText(ctx, value);
  return TI_SetResult(ctx, *text == nullptr ? T_ERR_MEMORY : T_OK);
}

int write_value(T_CONTEXT* ctx, const std::string& path, const ValueSlot& slot, const char* text) {
  // The null test comes first, so a null text gives the slot's write error without touching the
  // registry. An empty text is passed on and set.
  const bool set =
      text != nullptr && plat::reg_set_string(kRoot, path, slot.name, text) == plat::RegStatus::ok;
  return TI_SetResult(ctx, set ? T_OK : slot.writeError);
}

// Counts by listing the names, as the deletions need to know only whether no value or exactly one
// is left.
std::size_t value_count(const std::string& path) {
  std::vector<std::string> names;
  plat::reg_value_names(kRoot, path, names);
  return names.size();
}

// Deletes a value, then the key when it holds no value any more (a key
// with subkeys stays).
int delete_value(T_CONTEXT* ctx, const std::string& path, const char* name) {
  if (!plat::reg_key_exists(kRoot, path) ||
      plat::reg_delete_value(kRoot, path, name) != plat::RegStatus::ok)
    return TI_SetResult(ctx, T_ERR_REGISTRY);
  // The value is gone by now, so the outcome of removing the empty key does not change the result.
  if (value_count(path) == 0) plat::reg_delete_key(kRoot, path);
  return TI_SetResult(ctx, T_OK);
}

}  // namespace

int TI_ReadRegistryKey(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                       int scheme, char** text, int keyNo) {
  Place p;
  // Private keys have no store class in this interface, so 0 is passed for it.
  const int rc = place_of(ctx, {base, user, directFolder, scheme}, false, 0, keyNo, p);
  if (rc != T_OK) return rc;
  if (p.slot == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  return read_value(ctx, p.path, *p.slot, text);
}

int TI_WriteRegistryKey(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                        int scheme, const char* text, int keyNo) {
  Place p;
  const int rc = place_of(ctx, {base, user, directFolder, scheme}, false, 0, keyNo, p);
  if (rc != T_OK) return rc;
  // Any number other than 1 and 2 comes here, not just 0. The text is not looked at in this case.
  if (p.slot == nullptr) {
    const bool made = plat::reg_create_key(kRoot, p.path) == plat::RegStatus::ok;
    return TI_SetResult(ctx, made ? T_OK : T_ERR_REG_CREATE_USER);
  }
  return write_value(ctx, p.path, *p.slot, text);
}

int TI_DeleteRegistryKey(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                         int scheme, int keyNo) {
  Place p;
  const int rc = place_of(ctx, {base, user, directFolder, scheme}, false, 0, keyNo, p);
  if (rc != T_OK) return rc;
  if (p.slot == nullptr) return TI_SetResult(ctx, T_ERR_REGISTRY);
  return delete_value(ctx, p.path, p.slot->name);
}

int TI_ReadRegistryCert(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                        int scheme, char** text, int storeClass, int certNo) {
  Place p;
  const int rc = place_of(ctx, {base, user, directFolder, scheme}, true, storeClass, certNo, p);
  if (rc != T_OK) return rc;
  // Certificate number 4, for example, gives the same code as a missing "Sign" or "CA" value.
  if (p.slot == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_READ);
  return read_value(ctx, p.path, *p.slot, text);
}

int TI_WriteRegistryCert(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                         int scheme, const char* text, int storeClass, int certNo) {
  Place p;
  const int rc = place_of(ctx, {base, user, directFolder, scheme}, true, storeClass, certNo, p);
  if (rc != T_OK) return rc;
  // The path has been built by now, so a bad base or user folder is still reported even for a
  // number that writes nothing.
  if (p.slot == nullptr) return TI_SetResult(ctx, T_OK);
  return write_value(ctx, p.path, *p.slot, text);
}

int TI_DeleteRegistryCert(T_CONTEXT* ctx, const char* base, const char* user, int directFolder,
                          int scheme, int storeClass, int certNo) {
  Place p;
  const int rc = place_of(ctx, {base, user, directFolder, scheme}, true, storeClass, certNo, p);
  if (rc != T_OK) return rc;
  if (p.slot == nullptr) return TI_SetResult(ctx, T_ERR_REGISTRY);
  // Deleting "Sign" beside "CaPubs" leaves one value, so the bundle and then the key go too.
  // Beside "Km" alone the count is also 1, but there is no "CaPubs" to delete, so the condition
  // stops there and "Km" stays. With both left the count is 2 and nothing more happens.
  if (const int del = delete_value(ctx, p.path, p.slot->name); del != T_OK) return del;
  // A bundle of CA certificates left alone belongs to no certificate.
  if (value_count(p.path) == 1 &&
      plat::reg_delete_value(kRoot, p.path, "CaPubs") == plat::RegStatus::ok &&
      value_count(p.path) == 0)
    plat::reg_delete_key(kRoot, p.path);
  // The requested value was deleted, so the call succeeds even if the clean-up above stopped
  // halfway.
  return TI_SetResult(ctx, T_OK);
}

int TI_ListRegistryCertKeys(T_CONTEXT* ctx, const char* path, char*** names, int* count) {
  if (path == nullptr || *path == '\0' || names == nullptr || count == nullptr)
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  *names = nullptr;
  *count = 0;
  std::vector<std::string> found;
  if (plat::reg_subkey_names(kRoot, path, found) != plat::RegStatus::ok)
    return TI_SetResult(ctx, T_OK);
  // Empty names go before the array is sized, so its length and *count agree and it has no gaps.
  std::erase_if(found, [](const std::string& n) { return n.empty(); });
  // An empty list is a null array with count 0; nothing is allocated for it.
  if (found.empty()) return TI_SetResult(ctx, T_OK);
  // The array stays local until every name is copied, so the caller sees either the full list or
  // null and 0.
  auto** list =
      static_cast<char**>(T_Alloc(ctx, static_cast<uint32_t>(found.size()), sizeof(char*)));
  if (list == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  for (std::size_t i = 0; i < found.size(); ++i) {
    list[i] = TI_CopyText(ctx, found[i]);
    if (list[i] == nullptr) {
      // Entries 0 to i - 1 are filled at this point, so i is the count to free. A failure at i = 2
      // frees two names and the array.
      TI_FreeRegistryNames(ctx, list, static_cast<int>(i));
      return TI_SetResult(ctx, T_ERR_MEMORY);
    }
  }
  *names = list;
  *count = static_cast<int>(found.size());
  return TI_SetResult(ctx, T_OK);
}

// The count must be the one the list came with, since the array has no end mark. Null is accepted,
// so an empty list can be passed back as it is.
void TI_FreeRegistryNames(T_CONTEXT* ctx, char** names, int count) {
  if (names == nullptr) return;
  for (int i = 0; i < count; ++i) T_Free(ctx, names[i]);
  T_Free(ctx, names);
}
