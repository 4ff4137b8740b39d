// The registration entries of the control and its type library.
#pragma once

#include <windows.h>

namespace axcom {

// Writes the class, ProgID and AppID entries and registers the type library.
HRESULT register_server();
// Removes them (the "CLSID" and "AppID" keys themselves stay) and
// unregisters the type library.
HRESULT unregister_server();

}  // namespace axcom
