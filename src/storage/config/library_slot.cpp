#include "storage/config/library_slot.h"

#include "plat/dynlib.h"

namespace tk::config {

int LibrarySlot::unload() {
  if (module_ == nullptr) return -1;
  plat::library_close(module_);
  module_ = nullptr;
  return 0;
}

}  // namespace tk::config
