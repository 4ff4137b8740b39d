/*
 * Turns an item number and store class into the folder and file name, or the registry key path and
 * value name, of that item. T_GetMediaItemPath branches on the media kind; for files,
 * T_GetFullFileName settles the folder, creates it if asked, and then derives the name from it.
 * Both output buffers are written only after every step has succeeded, so a failed call leaves
 * them untouched, though the record may already have been changed.
 */
#include "storage/media/storage_path.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "env/result.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/path_utils.h"
#include "storage/media/registry_slot_internal.h"
#include "storage/media/registry_store.h"
#include "storage/media/storage_path_internal.h"

namespace {

using tk::media::field_text;

// T_CreateFolders takes a writable buffer, so the path goes in as a terminated copy and the caller
// continues with whatever text the call left there.
int create_folders(T_CONTEXT* ctx, std::string& folder) {
  std::vector<char> path(folder.begin(), folder.end());
  path.push_back('\0');
  if (const int rc = T_CreateFolders(ctx, path.data()); rc != T_OK) return rc;
  folder = path.data();
  return T_OK;
}

// Copies the terminator too and checks no size: the caller must know that text.size() + 1 bytes
// fit.
void copy_out(const std::string& text, char* out) {
  std::memcpy(out, text.c_str(), text.size() + 1);
}

int registry_item_path(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, char* dirOut,
                       char* fileOut) {
  tk::media::RegistrySlot slot{};
  if (!tk::media::registry_slot(item, storeClass, slot)) return TI_SetResult(ctx, T_ERR_MEDIA_ITEM);
  const std::string root(field_text(mi->rootPath));
  const std::string user(field_text(mi->userFolder));
  std::array<char, T_REGISTRY_PATH_SIZE> path{};
  const int rc =
      TI_BuildRegistryPath(ctx->certMgrCtx, root.c_str(), user.c_str(), mi->pathCategory,
                           mi->folderScheme, slot.isKey ? 0 : 1, storeClass, path.data());
  if (rc != T_OK) return rc;
  // A length equal to T_MEDIA_PATH_SIZE is refused as well, because the terminator would no longer
  // fit the caller's buffer.
  if (std::strlen(path.data()) >= T_MEDIA_PATH_SIZE) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  // Unlike on file media, either output may be null here and is then skipped.
  if (dirOut != nullptr) copy_out(path.data(), dirOut);
  if (fileOut != nullptr) copy_out(tk::media::registry_value_name(slot), fileOut);
  return TI_SetResult(ctx, T_OK);
}

}  // namespace

int T_GetFullFileName(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, int create,
                      char* dirOut, char* fileOut) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  if (cm == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_CONTEXT);
  if (mi == nullptr || dirOut == nullptr || fileOut == nullptr || mi->rootPath[0] == '\0')
    return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  std::string folder;
  int rc = tk::media::item_folder(ctx, *cm, *mi, item, storeClass, folder);
  // Only the value 1 creates folders. The folder comes before the name because naming a CA
  // certificate can depend on the ".der" files in it.
  if (rc == T_OK && create == 1) rc = create_folders(ctx, folder);
  std::string name;
  if (rc == T_OK) rc = tk::media::item_file_name(ctx, *mi, item, storeClass, folder, name);
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  copy_out(folder, dirOut);
  copy_out(name, fileOut);
  return TI_SetResult(ctx, T_OK);
}

int T_GetMediaItemPath(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, int create,
                       char* dirOut, char* fileOut) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (mi == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_INPUT);
  if (mi->mediaKind == T_MEDIA_FILE)
    return T_GetFullFileName(ctx, mi, item, storeClass, create, dirOut, fileOut);
  if (mi->mediaKind != T_MEDIA_REGISTRY) return TI_SetResult(ctx, T_OK);
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_CONTEXT);
  return registry_item_path(ctx, mi, item, storeClass, dirOut, fileOut);
}
