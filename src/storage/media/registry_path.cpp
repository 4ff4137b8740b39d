// Key paths of the registry store. Empty parts are left out together with
// the "\" before them.
#include <cstring>
#include <string>
#include <string_view>

#include "env/result.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_info.h"
#include "storage/media/registry_store.h"
#include "storage/media/storage_path_internal.h"

namespace {

using tk::media::field_text;

// A user folder is one key name: a "\" would move the item to another key.
bool is_one_key_name(std::string_view name) {
  // The cast matters where char is signed: bytes of a non-ASCII name would be negative there and
  // fail the test against 0x20. An empty name passes, and add then leaves it out.
  for (const char c : name)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

void add(std::string& path, std::string_view part) {
  if (part.empty()) return;
  path += '\\';
  path += part;
}

// Uses storeClass as an index without a check, so callers must ask is_class first.
std::string_view class_folder(const T_CERTMGR_CONTEXT& cm, int storeClass) {
  return field_text(cm.folders.names[storeClass]);
}

bool is_class(int storeClass) { return storeClass >= T_CLASS_OWN && storeClass <= T_CLASS_ROOT; }

int hand_out(T_CONTEXT* ctx, const std::string& path, char* out) {
  // Equal is already too long, since the terminator needs the last byte. Callers must supply
  // T_REGISTRY_PATH_SIZE bytes.
  if (path.size() >= T_REGISTRY_PATH_SIZE) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  std::memcpy(out, path.c_str(), path.size() + 1);
  return TI_SetResult(ctx, T_OK);
}

// Picks the layout by scheme and kind, and the order of the tests matters: the second
// T_SCHEME_TOOLKIT2 test is reached by keys only. With base "B" and user "U" that scheme gives
// "B\Certificate\U" for certificates and "B\User\U\PrivateKey" for keys. The store class is
// checked only in the branch that uses it.
int build_path(const T_CERTMGR_CONTEXT& cm, std::string_view base, std::string_view user,
               int scheme, bool isCert, int storeClass, std::string& path) {
  path = base;
  if (isCert && scheme == T_SCHEME_TOOLKIT2) {
    add(path, "Certificate");
    add(path, user);
  } else if (scheme == T_SCHEME_USER) {
    add(path, user);
  } else if (isCert) {
    if (!is_class(storeClass)) return T_ERR_MEDIA_INPUT;
    add(path, field_text(cm.folders.names[T_FOLDER_APP]));
    add(path, class_folder(cm, storeClass));
    add(path, user);
  } else if (scheme == T_SCHEME_TOOLKIT2) {
    add(path, "User");
    add(path, user);
    add(path, "PrivateKey");
  } else {
    add(path, field_text(cm.folders.names[T_FOLDER_KEYS]));
    add(path, user);
  }
  return T_OK;
}

}  // namespace

int TI_BuildRegistryPath(T_CERTMGR_CONTEXT* cm, const char* base, const char* user,
                         int directFolder, int scheme, int isCert, int storeClass, char* out) {
  // Without a manager context there is no owner to store the code in, so it is only returned.
  if (cm == nullptr) return T_ERR_MEDIA_CONTEXT;
  T_CONTEXT* ctx = cm->owner;
  const std::string_view user_text = user != nullptr ? user : "";
  if (base == nullptr || *base == '\0' || out == nullptr || !is_one_key_name(user_text))
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  std::string path = base;
  // With directFolder set, base is the key itself; scheme and class play no part, though the user
  // name was still checked above.
  if (directFolder == 0) {
    const int rc = build_path(*cm, base, user_text, scheme, isCert != 0, storeClass, path);
    if (rc != T_OK) return TI_SetResult(ctx, rc);
  }
  return hand_out(ctx, path, out);
}

// Builds the key above the user folders, so no user name is added. A node of category 1, or of
// another scheme, gives its path unchanged.
int TI_BuildRegistryListPath(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* node, int storeClass,
                             char* out) {
  if (cm == nullptr) return T_ERR_MEDIA_CONTEXT;
  T_CONTEXT* ctx = cm->owner;
  if (node == nullptr || node->path == nullptr || *node->path == '\0' || out == nullptr)
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  std::string path = node->path;
  if (node->pathCategory != 1 && node->pathType == T_SCHEME_TOOLKIT2) {
    add(path, "Certificate");
  } else if (node->pathCategory != 1 && node->pathType == T_SCHEME_TOOLKIT) {
    if (!is_class(storeClass)) return TI_SetResult(ctx, T_ERR_STORE_CLASS);
    add(path, field_text(cm->folders.names[T_FOLDER_APP]));
    add(path, class_folder(*cm, storeClass));
  }
  return hand_out(ctx, path, out);
}
