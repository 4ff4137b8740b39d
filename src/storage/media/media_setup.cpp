/*
 * Fills a record from the configured hard-disk node, and swaps the device libraries at run time.
 * The first job needs the CA and media lists to be loaded, since it searches them for the node.
 * The second unloads the old library before it looks for the new one.
 */
#include "storage/media/media_setup.h"

#include "env/alloc.h"
#include "env/result.h"
#include "storage/card/sc_library.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/driver_list.h"
#include "storage/config/path_macro.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/token/token_library.h"

namespace {

constexpr int kHardDiskSubKind = 14;

// A library that is not found leaves its kind unloaded: the default file
// must not stand in for the one that was named.
void reload(T_CONTEXT* ctx, const char* name, int (*unload)(),
            int (*load)(T_CERTMGR_CONTEXT*, const char*)) {
  // No name means no change: the library now loaded stays.
  if (name == nullptr || *name == '\0') return;
  unload();
  // Null from the start, because the free below runs whether or not the lookup succeeded.
  char* path = nullptr;
  if (TI_GetLibraryPath(ctx, name, &path) == T_OK) load(ctx->certMgrCtx, path);
  T_Free(ctx, path);
}

}  // namespace

int T_SetHardDiskMedia(T_CERTMGR_CONTEXT* cm, T_MEDIA_INFO* mi) {
  // There is no owner context to store this code in, so it is only returned.
  if (cm == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (cm->caInfo == nullptr || cm->caInfo->mediaList == nullptr)
    return TI_SetResult(ctx, T_ERR_NO_CA_LIST);
  if (mi == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const T_MEDIA_NODE* disk =
      T_FindMediaNode(ctx, nullptr, T_MEDIA_FILE, kHardDiskSubKind, 3, cm->caInfo->mediaList);
  if (disk == nullptr) return TI_SetResult(ctx, T_ERR_NO_MEDIA);
  // From here on the record is changed, so a failed expansion or a root that is too long still
  // leaves the new kind and path category behind.
  mi->mediaKind = T_MEDIA_FILE;
  mi->pathCategory = disk->pathCategory;
  // The fixed root replaces the node's path, but the node must still exist, because its path
  // category is used.
  if (mi->gpkiFlag == 1) {
    mi->folderScheme = T_SCHEME_GPKI;
    TI_CopyIntoField(mi->rootPath, sizeof mi->rootPath, "C:\\GPKI");
    return TI_SetResult(ctx, T_OK);
  }
  mi->folderScheme = T_SCHEME_TOOLKIT;
  char* root = nullptr;
  if (const int rc = T_ExpandPathMacro(cm, disk->path, 0, 1, &root); rc != T_OK)
    return TI_SetResult(ctx, rc);
  // The outcome is kept in a variable so that the expanded path is freed whether or not it fitted.
  const bool fits = TI_CopyIntoField(mi->rootPath, sizeof mi->rootPath, root);
  T_Free(ctx, root);
  return TI_SetResult(ctx, fits ? T_OK : T_ERR_MEDIA_INPUT);
}

int T_LoadMediaDlls(T_CONTEXT* ctx, const char* smartCardDll, const char* tokenDll) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_MEDIA_CONTEXT);
  // The two kinds are handled independently, and a failed load does not change the returned code.
  reload(ctx, smartCardDll, TI_UnloadSmartCardLibrary, TI_LoadSmartCardLibrary);
  reload(ctx, tokenDll, TI_UnloadTokenLibrary, TI_LoadTokenLibrary);
  return TI_SetResult(ctx, T_OK);
}
