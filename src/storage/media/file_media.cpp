// Items of file media (hard and removable disks): one file each, at the
// folder and name that T_GetFullFileName gives.
#include <array>
#include <cstring>
#include <string>

#include "env/result.h"
#include "foundation/text/files.h"
#include "plat/file.h"
#include "storage/config/result_codes.h"
#include "storage/keys/key_shredding.h"
#include "storage/media/media_backend.h"
#include "storage/media/path_component.h"
#include "storage/media/path_utils.h"
#include "storage/media/set_store_internal.h"
#include "storage/media/storage_path.h"
#include "storage/media/storage_path_internal.h"

namespace {

using tk::media::field_text;

// Reads, writes and deletes one item as one file, and offers these functions with the set opener
// as a backend table. locate turns the record into a folder and a name, except that deleting a
// root certificate takes both straight from the record. Nothing is remembered between calls. A
// deletion ends by clearing away the folder when nothing of use is left in it.
struct ItemFile {
  std::string folder;
  std::string name;
  std::string path() const {
    if (!folder.empty() && folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
  }
};

int locate(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, int create, ItemFile& f) {
  if (mi->rootPath[0] == '\0') return T_ERR_MEDIA_INPUT;
  std::array<char, T_MEDIA_PATH_SIZE> dir{};
  std::array<char, T_MEDIA_PATH_SIZE> file{};
  const int rc = T_GetFullFileName(ctx, mi, item, storeClass, create, dir.data(), file.data());
  if (rc != T_OK) return rc;
  f = ItemFile{dir.data(), file.data()};
  return T_OK;
}

int read_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, CSSM_DATA* out) {
  ItemFile f;
  if (const int rc = locate(ctx, mi, item, storeClass, 0, f); rc != T_OK) return rc;
  // The code is replaced by the resolved name, not by the item: a government-style name such as
  // x_env.cer keeps the code of T_ReadFile.
  const int rc = T_ReadFile(ctx, f.path().c_str(), out);
  // Callers tell a missing key-management certificate from other faults.
  if (rc != T_OK && f.name == "kmCert.der") return T_ERR_NO_KM_CERT;
  return rc;
}

int write_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, const CSSM_DATA* data) {
  ItemFile f;
  if (const int rc = locate(ctx, mi, item, storeClass, 1, f); rc != T_OK) return rc;
  return T_WriteFile(ctx, f.path().c_str(), data);
}

// Root certificates are removed by the name of the listed file.
int root_cert_file(const T_MEDIA_INFO& mi, ItemFile& f) {
  f = ItemFile{std::string(field_text(mi.rootPath)), std::string(field_text(mi.fileName))};
  // The name comes unchanged from the record and is joined to a path that will be deleted, so it
  // has to pass the component check.
  if (!tk::media::is_safe_path_component(f.name)) return T_ERR_MEDIA_INPUT;
  return T_OK;
}

// A "CaPubs" bundle left alone belongs to no certificate; an empty folder
// holds no item.
void tidy_folder(const std::string& folder) {
  if (T_CountFolderEntries(nullptr, folder.c_str()) == 1) {
    const std::string bundle = ItemFile{folder, "CaPubs"}.path();
    if (plat::file_exists(bundle)) plat::remove_file(bundle);
  }
  // Counted afresh: a folder with just CaPubs gives 1, loses the bundle, then gives 0 and is
  // removed.
  if (T_CountFolderEntries(nullptr, folder.c_str()) == 0) plat::remove_dir(folder);
}

int delete_item(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass) {
  if (mi->rootPath[0] == '\0') return T_ERR_MEDIA_INPUT;
  ItemFile f;
  const int rc =
      storeClass == T_CLASS_ROOT ? root_cert_file(*mi, f) : locate(ctx, mi, item, storeClass, 0, f);
  if (rc != T_OK) return rc;
  const std::string path = f.path();
  // A file that is already gone counts as deleted, and the folder is still tidied.
  if (plat::file_exists(path)) {
    // Shredding needs the file in place, so it comes before the removal; its result does not stop
    // the delete.
    if (item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY) TI_ShredKeyFile(ctx, path.c_str());
    if (!plat::remove_file(path)) return T_ERR_MEDIA_REMOVE;
  }
  tidy_folder(f.folder);
  return T_OK;
}

}  // namespace

const T_MEDIA_BACKEND& TI_FileMediaBackend() {
  static const T_MEDIA_BACKEND backend = {read_item, write_item, delete_item,
                                          tk::media::open_file_set};
  return backend;
}
