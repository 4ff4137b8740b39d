// The USB-token library "TravoSKey.dll", bound once per process.
#pragma once

#include "storage/config/library_slot.h"

tk::config::LibrarySlot& TI_TokenLibrary();
// Unloads it: 0, or -1 when none is loaded.
int TI_UnloadTokenLibrary();
