#include "storage/card/sc_library.h"

tk::config::LibrarySlot& TI_SmartCardLibrary() {
  static tk::config::LibrarySlot slot;
  return slot;
}

int TI_UnloadSmartCardLibrary() { return TI_SmartCardLibrary().unload(); }
