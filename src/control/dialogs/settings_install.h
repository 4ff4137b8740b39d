// The windowed settings dialogs, installed for the settings operations.
#pragma once

#include <windows.h>

namespace dialogs {

// Installs them for the module whose resources hold the dialog templates.
void install_settings_dialogs(HINSTANCE resources);

}  // namespace dialogs
