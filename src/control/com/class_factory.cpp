// The class factory of AxSelvaneUniv.
#include <windows.h>
#include <objbase.h>

#include "control/com/class_factory.h"
#include "control/com/control_object.h"
#include "control/com/module.h"

namespace {

// Keeps no state of its own, so one static instance can serve every caller; the real construction
// is left to CAxSelvaneUniv::create.
class ClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // One factory for the process, alive as long as the library.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // The count is a constant and nothing is deleted: the object has static storage, so a delete
  // here would be undefined behaviour.
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused because create takes no outer object to delegate to.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return CAxSelvaneUniv::create(riid, out);
  }
  // A client's lock is counted on the module, since the factory's constant reference count records
  // nothing.
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      axcom::lock_module();
    else
      axcom::unlock_module();
    return S_OK;
  }
};

ClassFactory factory;

}  // namespace

namespace axcom {

HRESULT get_class_object(REFCLSID clsid, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_AxSelvaneUniv)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, out);
}

}  // namespace axcom
