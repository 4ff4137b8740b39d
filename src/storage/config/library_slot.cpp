/*
 * Binds a library at run time: its handle and resolved entry points are kept together, and a
 * helper builds the path of its file. The handle doubles as the loaded state, so load returns
 * early while it is set and unload clears it along with the entries.
 */
#include "storage/config/library_slot.h"

#include <string>

#include "env/alloc.h"
#include "plat/dynlib.h"
#include "storage/config/cm_context.h"
#include "storage/config/path_macro.h"
#include "storage/config/text_copy.h"

namespace tk::config {

int LibrarySlot::load(const char* path, std::initializer_list<const char*> names) {
  if (module_ != nullptr) return 0;
  if (path == nullptr || names.size() > kMaxEntries) return -1;
  module_ = plat::library_open(path);
  if (module_ == nullptr) return -1;
  int rc = 0;
  std::size_t i = 0;
  for (const char* name : names) {
    entries_[i] = plat::library_symbol(module_, name);
    // The index moves on past a missing name too, so positions keep matching the list: with the
    // second of three missing, slots 0 and 2 are filled, slot 1 is null and the result is -1.
    if (entries_[i++] == nullptr) rc = -1;
  }
  return rc;
}

int LibrarySlot::unload() {
  entries_.fill(nullptr);
  if (module_ == nullptr) return -1;
  plat::library_close(module_);
  module_ = nullptr;
  return 0;
}

}  // namespace tk::config

char* TI_VendorLibraryFile(T_CERTMGR_CONTEXT* cm, const char* path, const char* fileName) {
  if (cm == nullptr) return nullptr;
  if (path != nullptr && *path != '\0') return TI_CopyText(cm->owner, path);
  char* folder = nullptr;
  if (T_ExpandPathMacro(cm, "%ProgramFiles%\\Travo\\TravoMOVRA", 0, 0, &folder) != 0)
    return nullptr;
  char* file = TI_CopyText(cm->owner, std::string(folder) + "\\" + fileName);
  T_Free(cm->owner, folder);
  return file;
}
