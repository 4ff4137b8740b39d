// The two row pictures of the certificate lists (0 valid, 1 expired).
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace dialogs {

// A new 20x16 image list with both pictures; the caller destroys it.
HIMAGELIST make_cert_images();

}  // namespace dialogs
