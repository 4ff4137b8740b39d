// Single registry values for the parts that keep a setting or two there.
#include <cstdint>
#include <string>

#include "env/result.h"
#include "plat/registry.h"
#include "storage/config/result_codes.h"
#include "storage/media/registry_store.h"

namespace {

// Any number other than the local machine's falls to the current user.
plat::RegRoot root_of(T_REG_HIVE hive) {
  return hive == T_HKEY_LOCAL_MACHINE ? plat::RegRoot::local_machine : plat::RegRoot::current_user;
}

// The shared value buffer: it grows to the value's size instead of cutting
// a long text.
std::string& value_buffer() {
  static std::string buffer;
  return buffer;
}

// Null and empty subkeys are refused alike before any registry call, so none of these functions
// works on a hive's root.
bool usable(const char* subkey) { return subkey != nullptr && *subkey != '\0'; }

}  // namespace

const char* T_GetRegistryValue(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey,
                               const char* name) {
  std::string& buffer = value_buffer();
  // Cleared before anything can fail, so a text returned earlier is lost even when this call
  // returns null.
  buffer.clear();
  plat::RegValue value;
  // A null name is read as the empty name, the key's default value; in the setters below it means
  // to create the key alone.
  if (!usable(subkey) || plat::reg_get(root_of(root), subkey, name != nullptr ? name : "", value) !=
                             plat::RegStatus::ok) {
    TI_SetResult(ctx, T_ERR_REGISTRY);
    return nullptr;
  }
  buffer.assign(value.data.begin(), value.data.end());
  // The six bytes "ab", NUL, "cd", NUL become "ab". c_str() ends in a NUL of its own, so the
  // search stops even when the data has none.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));  // up to the first NUL
  return buffer.c_str();
}

// A stored 0xFFFFFFFF also returns as -1; the context's result tells the two apart, as it is T_OK
// when the key exists.
int TI_GetRegistryDword(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey, const char* name) {
  if (!usable(subkey) || !plat::reg_key_exists(root_of(root), subkey)) {
    TI_SetResult(ctx, T_ERR_REGISTRY);
    return -1;
  }
  uint32_t value = 0;
  if (plat::reg_get_dword(root_of(root), subkey, name != nullptr ? name : "", value) !=
      plat::RegStatus::ok)
    value = 0;
  TI_SetResult(ctx, T_OK);
  return static_cast<int>(value);
}

// A null value is stored as an empty text, but with a null name the value is ignored.
int TI_SetRegistryString(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey, const char* name,
                         const char* value) {
  if (!usable(subkey)) return TI_SetResult(ctx, T_ERR_REGISTRY);
  const plat::RegStatus st = name == nullptr ? plat::reg_create_key(root_of(root), subkey)
                                             : plat::reg_set_string(root_of(root), subkey, name,
                                                                    value != nullptr ? value : "");
  return TI_SetResult(ctx, st == plat::RegStatus::ok ? T_OK : T_ERR_REGISTRY);
}

// A negative number keeps its bit pattern: -1 is stored as 0xFFFFFFFF and TI_GetRegistryDword
// gives -1 back.
int TI_SetRegistryDword(T_CONTEXT* ctx, T_REG_HIVE root, const char* subkey, const char* name,
                        int value) {
  if (!usable(subkey)) return TI_SetResult(ctx, T_ERR_REGISTRY);
  const plat::RegStatus st = name == nullptr ? plat::reg_create_key(root_of(root), subkey)
                                             : plat::reg_set_dword(root_of(root), subkey, name,
                                                                   static_cast<uint32_t>(value));
  return TI_SetResult(ctx, st == plat::RegStatus::ok ? T_OK : T_ERR_REGISTRY);
}
