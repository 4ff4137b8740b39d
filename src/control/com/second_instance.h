// The second instance of the control class that the plain methods run
// their workers in: made once per process and kept.
#pragma once

#include "AxSelvaneUniv.h"

class CAxSelvaneUniv;

namespace axcom {

// The kept instance, or null before it is made.
IAxSelvaneUniv* second_instance();
// The kept instance when it is an object of this process, else null.
CAxSelvaneUniv* second_instance_in_process();
// Makes it when there is none: elevated when the configuration asks for it
// on Windows 6.x and the system can, else in-process. S_OK; S_FALSE when
// it cannot be made.
HRESULT make_second_instance();
// Forgets it without releasing it (the library is going away).
void drop_second_instance();

// The elevated instance through the elevation moniker.
HRESULT AxCreateElevatedInstance(HWND owner, REFCLSID clsid, REFIID iid, void** out);

}  // namespace axcom
