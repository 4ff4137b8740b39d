// The class object of the library: the factory of AxSelvaneUniv.
#pragma once

#include <windows.h>

namespace axcom {

// The factory for the control's class identifier; CLASS_E_CLASSNOTAVAILABLE
// for any other.
HRESULT get_class_object(REFCLSID clsid, REFIID riid, void** out);

}  // namespace axcom
