#include "storage/token/token_library.h"

tk::config::LibrarySlot& TI_TokenLibrary() {
  static tk::config::LibrarySlot slot;
  return slot;
}

int TI_UnloadTokenLibrary() { return TI_TokenLibrary().unload(); }
