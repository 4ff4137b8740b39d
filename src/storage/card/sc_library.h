// The smart-card library "SmartCard.dll", bound once per process.
#pragma once

#include "storage/config/library_slot.h"

tk::config::LibrarySlot& TI_SmartCardLibrary();
// Unloads it: 0, or -1 when none is loaded.
int TI_UnloadSmartCardLibrary();
