// The library's entry point and its four COM exports.
#include <windows.h>

#include "control/com/class_factory.h"
#include "control/com/module.h"
#include "control/com/registrar.h"
#include "control/com/second_instance.h"
#include "control/dialogs/win32_ui.h"
#include "control/library_start.h"

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  return axcom::get_class_object(clsid, riid, out);
}

STDAPI DllCanUnloadNow() { return axcom::module_locks() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return axcom::register_server(); }

STDAPI DllUnregisterServer() { return axcom::unregister_server(); }

// The toolkit does not start here but on the first method call: its start
// reads files, may load libraries and may show a message box, none of which
// belongs under the loader lock.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    axcom::set_module(module);
    DisableThreadLibraryCalls(module);
    dialogs::install_win32_ui(module);
    AxSetSecondInstanceDropper(axcom::drop_second_instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Unloaded by FreeLibrary; at process exit the system takes everything.
    AxMOVRATerm();
  }
  return TRUE;
}

}  // extern "C"
