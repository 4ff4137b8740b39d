// The certificate lists of the accredited and the government PKI: the
// chosen medium and the CA list become a list of media, and each medium is
// walked into the chosen medium's list of the usage.
#include "storage/media/cert_list.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/env.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/media/cert_list_walk_internal.h"
#include "storage/media/storage_path.h"

namespace {

using tk::media::ListRequest;

// The root-CA folder of a record's layout, with the root CA's organisation
// below it; empty when the layout has none.
std::string root_ca_folder(T_CONTEXT* ctx, T_MEDIA_INFO where) {
  std::array<char, T_MEDIA_PATH_SIZE> dir{};
  std::array<char, T_MEDIA_PATH_SIZE> file{};
  if (T_GetMediaItemPath(ctx, &where, T_ITEM_SIGN_CERT, T_CLASS_ROOT, 0, dir.data(), file.data()) !=
      T_OK)
    return {};
  std::string folder = dir.data();
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + tk::media::root_ca_org(ctx);
}

// The walk of one disk medium of the accredited PKI.
// The record the walks of a disk medium of the accredited PKI start from.
bool disk_record(T_CONTEXT* ctx, const T_MEDIA_NODE& node, T_MEDIA_INFO& rec) {
  if (node.path == nullptr || tk::media::is_gpki_path(node.path)) return false;
  const std::string root = tk::media::disk_root(ctx, node);
  if (root.empty() || tk::media::is_gpki_path(root) || root.size() >= sizeof rec.rootPath)
    return false;
  rec = T_MEDIA_INFO{};
  rec.mediaKind = T_MEDIA_FILE;
  rec.folderScheme = T_SCHEME_NPKI;
  root.copy(rec.rootPath, sizeof rec.rootPath - 1);
  return true;
}

void walk_disk(T_CONTEXT* ctx, T_MEDIA_NODE* node, const ListRequest& req) {
  T_MEDIA_INFO rec;
  if (!disk_record(ctx, *node, rec)) return;
  const std::string root = rec.rootPath;
  if (req.storeClass == T_CLASS_ROOT) {
    const std::string folder = root_ca_folder(ctx, rec);
    if (folder.empty()) return;
    tk::media::walk_folder(ctx, node, rec, folder, "*.der", false, "", req);
  } else if (req.storeClass == T_CLASS_CA) {
    tk::media::walk_folder(ctx, node, rec, root, "*.der", true, "\\", req);
  } else {
    const char* file = req.usage == 3 ? "signCert.der" : "kmCert.der";
    tk::media::walk_folder(ctx, node, rec, root, file, true, "", req);
  }
}

// The walk of one disk medium of the government PKI.
void walk_gpki_disk(T_CONTEXT* ctx, T_MEDIA_NODE* node, int gpkiClass, const ListRequest& req) {
  if (node->path == nullptr) return;
  const std::string base = tk::media::disk_root(ctx, *node);
  if (base.empty() || !tk::media::is_gpki_path(base)) return;
  std::string folder = base + "\\";
  std::string pattern = "*.cer";
  if (req.storeClass == T_CLASS_CA) {
    folder += "Certificate\\CA\\";
  } else if (req.storeClass != T_CLASS_ROOT) {
    folder += gpkiClass == 2 ? "class1" : "class2";
    pattern = req.usage == 3 ? "*sig.cer" : "*env.cer";
  }
  T_MEDIA_INFO rec{};
  rec.mediaKind = T_MEDIA_FILE;
  rec.folderScheme = T_SCHEME_GPKI;
  rec.pathCategory = 1;
  if (folder.size() >= sizeof rec.rootPath) return;
  folder.copy(rec.rootPath, sizeof rec.rootPath - 1);
  if (req.storeClass == T_CLASS_ROOT) {
    T_MEDIA_INFO where = rec;
    where.pathCategory = 0;
    folder = root_ca_folder(ctx, where);
    if (folder.empty()) return;
  }
  tk::media::walk_folder(ctx, node, rec, folder, pattern, false, "", req);
}

// Walks every node (only the first with firstOnly): disk media by the
// variant's own walk, the others alike in both. A failed token listing
// ends the walk with its code.
template <class DiskWalk>
int walk_media(T_CONTEXT* ctx, T_MEDIA_NODE* media, int firstOnly, const ListRequest& req,
               bool gpkiCaFolder, DiskWalk walk_disk_node) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (media == nullptr || tk::media::is_empty_media_head(*media) || req.list == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const int rc = TI_Guarded([&] {
    T_MEDIA_NODE* firstDisk = nullptr;
    for (T_MEDIA_NODE* node = media; node != nullptr; node = node->next) {
      if (node->kind == T_MEDIA_FILE) {
        if (firstDisk == nullptr) firstDisk = node;
        walk_disk_node(node);
      } else if (node->kind == T_MEDIA_PKCS11) {
        const int code = tk::media::walk_non_disk(ctx, node, req);
        if (code != T_OK) return code;
      } else {
        tk::media::walk_non_disk(ctx, node, req);
      }
      if (firstOnly != 0) break;
    }
    if (gpkiCaFolder && firstDisk != nullptr && req.storeClass == T_CLASS_CA)
      tk::media::walk_gpki_ca_folder(ctx, firstDisk, req);
    return T_OK;
  });
  return TI_SetResult(ctx, rc);
}

}  // namespace

namespace {

int copy_out(const std::string& folder, char* out, std::size_t size) {
  if (folder.empty() || out == nullptr || folder.size() >= size) return T_ERR_MEDIA_INPUT;
  folder.copy(out, size - 1);
  out[folder.size()] = '\0';
  return T_OK;
}

}  // namespace

int TI_GetDiskListRoot(T_CONTEXT* ctx, const T_MEDIA_NODE* node, char* out, std::size_t size) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr || node == nullptr) return T_ERR_MEDIA_INPUT;
  T_MEDIA_INFO rec;
  if (!disk_record(ctx, *node, rec)) return T_ERR_MEDIA_INPUT;
  return copy_out(rec.rootPath, out, size);
}

int TI_GetRootStoreFolder(T_CONTEXT* ctx, const T_MEDIA_NODE* node, char* out, std::size_t size) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr || node == nullptr) return T_ERR_MEDIA_INPUT;
  T_MEDIA_INFO rec;
  if (!disk_record(ctx, *node, rec)) return T_ERR_MEDIA_INPUT;
  return copy_out(root_ca_folder(ctx, rec), out, size);
}

int T_ReadCertListFromMedia(T_CONTEXT* ctx, int storeClass, int usage, int keyCheck,
                            const char* orgFilter, T_MEDIA_NODE* media, int firstOnly,
                            T_CERT_NODE** list) {
  const ListRequest req{storeClass, usage, keyCheck, orgFilter, list};
  return walk_media(ctx, media, firstOnly, req, true,
                    [&](T_MEDIA_NODE* node) { walk_disk(ctx, node, req); });
}

int T_ReadGpkiCertListFromMedia(T_CONTEXT* ctx, int gpkiClass, int storeClass, int usage,
                                int keyCheck, const char* orgFilter, T_MEDIA_NODE* media,
                                int firstOnly, T_CERT_NODE** list) {
  const ListRequest req{storeClass, usage, keyCheck, orgFilter, list};
  return walk_media(ctx, media, firstOnly, req, false,
                    [&](T_MEDIA_NODE* node) { walk_gpki_disk(ctx, node, gpkiClass, req); });
}
