#include "control/com/second_instance.h"

#include <cwchar>

#include "control/com/control_object.h"
#include "control/library_start.h"
#include "plat/osversion.h"

namespace axcom {
namespace {

IAxSelvaneUniv* kept = nullptr;
CAxSelvaneUniv* kept_object = nullptr;  // the same, when made in this process
// 0 not decided, -1 the version could not be read, 1 Windows 6.x seen.
int elevation_decision = 0;

bool on_windows_6() {
  if (elevation_decision == 0) {
    const auto version = plat::os_version();
    if (!version)
      elevation_decision = -1;
    else if (version->nt && version->major == 6)
      elevation_decision = 1;
  }
  return elevation_decision == 1;
}

HRESULT make_in_process(IAxSelvaneUniv** out) {
  constexpr DWORD kAnyServer =
      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
  HRESULT hr = CoCreateInstance(CLSID_AxSelvaneUniv, nullptr, kAnyServer, IID_IAxSelvaneUniv,
                                reinterpret_cast<void**>(out));
  // Not registered (a test loading the library by path): the class itself.
  if (FAILED(hr)) hr = CAxSelvaneUniv::create(IID_IAxSelvaneUniv, reinterpret_cast<void**>(out));
  return hr;
}

}  // namespace

IAxSelvaneUniv* second_instance() { return kept; }

CAxSelvaneUniv* second_instance_in_process() { return kept_object; }

HRESULT make_second_instance() {
  if (kept != nullptr) return S_OK;
  AxStartOnce();
  IAxSelvaneUniv* made = nullptr;
  HRESULT hr = E_FAIL;
  // Elevation multiplies every risk of a page-driven control: only when the
  // configuration asks, and where the system has no moniker for it (Wine),
  // the ordinary instance serves.
  if (on_windows_6() && AxElevationWanted())
    hr = AxCreateElevatedInstance(nullptr, CLSID_AxSelvaneUniv, IID_IAxSelvaneUniv,
                                  reinterpret_cast<void**>(&made));
  if (FAILED(hr)) {
    made = nullptr;
    hr = make_in_process(&made);
  }
  if (FAILED(hr) || made == nullptr) return S_FALSE;
  kept = made;
  return S_OK;
}

void drop_second_instance() {
  kept = nullptr;
  kept_object = nullptr;
}

HRESULT AxCreateElevatedInstance(HWND owner, REFCLSID clsid, REFIID iid, void** out) {
  wchar_t clsid_text[50] = {};
  if (StringFromGUID2(clsid, clsid_text, 50) == 0) return E_FAIL;
  wchar_t moniker[300] = {};
  std::swprintf(moniker, 300, L"Elevation:Administrator!new:%ls", clsid_text);
  BIND_OPTS3 options{};
  options.cbStruct = sizeof options;
  options.dwClassContext = CLSCTX_LOCAL_SERVER;
  options.hwnd = owner;
  return CoGetObject(moniker, &options, iid, out);
}

}  // namespace axcom
