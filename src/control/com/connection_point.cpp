/*
 * Implements the connection point a container offers for its event interface. Advise and Unadvise
 * deal only in cookie numbers; the sink pointer is not stored. Each object holds one reference on
 * its container and one module lock, taken in the constructor and given back in the destructor.
 */
#include "control/com/connection_point.h"

#include <new>

#include "AxSelvaneUniv.h"
#include "control/com/module.h"

namespace {

class EventConnectionPoint final : public IConnectionPoint {
 public:
  explicit EventConnectionPoint(IConnectionPointContainer* container) : container_(container) {
    container_->AddRef();
    axcom::lock_module();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
      *out = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  STDMETHODIMP GetConnectionInterface(IID* iid) override {
    if (iid == nullptr) return E_POINTER;
    *iid = DIID__IAxSelvaneUnivEvents;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override {
    if (out == nullptr) return E_POINTER;
    *out = container_;
    container_->AddRef();
    return S_OK;
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    *cookie = ++next_cookie_;
    return S_OK;
  }
  // Only the range is checked. Cookies start at 1, so after two Advise calls 1 and 2 are accepted,
  // while 0 and 3 give CONNECT_E_NOCONNECTION.
  STDMETHODIMP Unadvise(DWORD cookie) override {
    return cookie != 0 && cookie <= next_cookie_ ? S_OK : CONNECT_E_NOCONNECTION;
  }
  STDMETHODIMP EnumConnections(IEnumConnections** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~EventConnectionPoint() {
    container_->Release();
    axcom::unlock_module();
  }

  // Starts at 1: the creator owns the first reference and must release it.
  LONG refs_ = 1;
  IConnectionPointContainer* container_;
  DWORD next_cookie_ = 0;
};

}  // namespace

// Returns null when memory runs out; the constructor has then not run, so the container and module
// counts are unchanged.
IConnectionPoint* new_event_connection_point(IConnectionPointContainer* container) {
  return new (std::nothrow) EventConnectionPoint(container);
}
