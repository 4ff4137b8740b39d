// The Ui with real windows: message boxes and the wait window of the
// control library (its resources live in that library).
#pragma once

#include <windows.h>

namespace dialogs {

// Installs it for the library whose resources hold the dialogs.
void install_win32_ui(HINSTANCE resources);

}  // namespace dialogs
