// The certificate choice, password prompt and password change with real
// windows, installed for the certificate-set operations.
#pragma once

#include <windows.h>

namespace dialogs {

// Installs them for the module whose resources hold the dialog templates.
void install_win32_dialogs(HINSTANCE resources);

}  // namespace dialogs
