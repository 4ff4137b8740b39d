// The control class's COM identity: its interfaces, IDispatch over the
// type library, safety for scripting, class information and persistence.
#include "control/com/control_object.h"

#include <atomic>
#include <new>

#include "control/com/connection_point.h"
#include "control/com/module.h"

namespace {

constexpr DWORD kSafeOptions =
    INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// A 32-bit counter: lock-free on every target the control is built for.
uint64_t next_page_id() {
  // The atomic increment gives objects made on different threads different numbers: the first gets
  // 1, the second 2.
  static std::atomic<uint32_t> last{0};
  return ++last;
}

}  // namespace

// The lock taken here is given back in the destructor, so DllCanUnloadNow answers S_FALSE for as
// long as any object lives.
CAxSelvaneUniv::CAxSelvaneUniv() : page_id_(next_page_id()) { axcom::lock_module(); }

CAxSelvaneUniv::~CAxSelvaneUniv() {
  if (site_ != nullptr) site_->Release();
  if (view_sink_ != nullptr) view_sink_->Release();
  if (advise_holder_ != nullptr) advise_holder_->Release();
  axcom::unlock_module();
}

HRESULT CAxSelvaneUniv::create(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  auto* object = new (std::nothrow) CAxSelvaneUniv;
  if (object == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, out);
  // A new object starts with one reference and a successful QueryInterface makes it two, so this
  // Release leaves the caller's one. When the interface is refused, the count goes from 1 to 0 and
  // the object deletes itself.
  object->Release();
  return hr;
}

// The interfaces in the order the control answers for them.
HRESULT CAxSelvaneUniv::create_object(CAxSelvaneUniv** out) {
  *out = new (std::nothrow) CAxSelvaneUniv;
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Each base interface has its own vtable pointer inside the object, so a branch casts to the exact
// base before storing it. IUnknown is answered with the IAxSelvaneUniv pointer whichever interface
// is asked, because COM clients compare IUnknown pointers to tell whether two interfaces belong to
// one object. IOleWindow is inherited through two bases, so one of them has to be chosen for it.
STDMETHODIMP CAxSelvaneUniv::QueryInterface(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAxSelvaneUniv) ||
      IsEqualIID(riid, IID_IDispatch))
    *out = static_cast<IAxSelvaneUniv*>(this);
  else if (IsEqualIID(riid, IID_IViewObjectEx) || IsEqualIID(riid, IID_IViewObject2) ||
           IsEqualIID(riid, IID_IViewObject))
    *out = static_cast<IViewObjectEx*>(this);
  else if (IsEqualIID(riid, IID_IOleInPlaceObjectWindowless) ||
           IsEqualIID(riid, IID_IOleInPlaceObject) || IsEqualIID(riid, IID_IOleWindow))
    *out = static_cast<IOleInPlaceObjectWindowless*>(this);
  else if (IsEqualIID(riid, IID_IOleInPlaceActiveObject))
    *out = static_cast<IOleInPlaceActiveObject*>(this);
  else if (IsEqualIID(riid, IID_IOleControl))
    *out = static_cast<IOleControl*>(this);
  else if (IsEqualIID(riid, IID_IOleObject))
    *out = static_cast<IOleObject*>(this);
  else if (IsEqualIID(riid, IID_IPersistStreamInit) || IsEqualIID(riid, IID_IPersist))
    *out = static_cast<IPersistStreamInit*>(this);
  else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    *out = static_cast<ISupportErrorInfo*>(this);
  else if (IsEqualIID(riid, IID_IConnectionPointContainer))
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
    *out = static_cast<ISpecifyPropertyPages*>(this);
  else if (IsEqualIID(riid, IID_IQuickActivate))
    *out = static_cast<IQuickActivate*>(this);
  else if (IsEqualIID(riid, IID_IPersistStorage))
    *out = static_cast<IPersistStorage*>(this);
  else if (IsEqualIID(riid, IID_IDataObject))
    *out = static_cast<IDataObject*>(this);
  else if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2))
    *out = static_cast<IProvideClassInfo2*>(this);
  else if (IsEqualIID(riid, IID_IObjectSafety))
    *out = static_cast<IObjectSafety*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CAxSelvaneUniv::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

STDMETHODIMP_(ULONG) CAxSelvaneUniv::Release() {
  // The count is kept in a local because refs_ is gone once delete has run.
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// ---- IDispatch: the type library's description of IAxSelvaneUniv ----

STDMETHODIMP CAxSelvaneUniv::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ITypeInfo* ti = axcom::type_info(IID_IAxSelvaneUniv);
  if (ti == nullptr) return TYPE_E_CANTLOADLIBRARY;
  // type_info only lends its pointer, so the caller's reference is added here; without it the
  // caller's Release would take away the one the module keeps.
  ti->AddRef();
  *info = ti;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                           DISPID* ids) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* ti = axcom::type_info(IID_IAxSelvaneUniv);
  if (ti == nullptr) return TYPE_E_CANTLOADLIBRARY;
  return DispGetIDsOfNames(ti, names, count, ids);
}

STDMETHODIMP CAxSelvaneUniv::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* ti = axcom::type_info(IID_IAxSelvaneUniv);
  if (ti == nullptr) return TYPE_E_CANTLOADLIBRARY;
  // DispInvoke calls through the vtable that the type information describes, so it must get the
  // IAxSelvaneUniv pointer. It also picks the method from id and flags and converts the arguments.
  return DispInvoke(static_cast<IAxSelvaneUniv*>(this), ti, id, flags, params, result, exception,
                    arg_error);
}

// ---- IObjectSafety: safe for scripting and for initialisation ----

STDMETHODIMP CAxSelvaneUniv::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported,
                                                       DWORD* enabled) {
  if (supported == nullptr || enabled == nullptr) return E_POINTER;
  IUnknown* probe = nullptr;
  if (FAILED(QueryInterface(riid, reinterpret_cast<void**>(&probe)))) {
    *supported = *enabled = 0;
    return E_NOINTERFACE;
  }
  probe->Release();
  *supported = kSafeOptions;
  *enabled = kSafeOptions;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
  IUnknown* probe = nullptr;
  if (FAILED(QueryInterface(riid, reinterpret_cast<void**>(&probe)))) return E_NOINTERFACE;
  probe->Release();
  if ((mask & ~kSafeOptions) != 0) return E_FAIL;
  // Only the bits in mask change. With safety_ 1, mask 2 and enabled 2 the result is (1 & ~2) | (2
  // & 2) = 3; with enabled 0 it stays 1.
  safety_ = (safety_ & ~mask) | (enabled & mask);
  return S_OK;
}

// ---- IProvideClassInfo2 ----

STDMETHODIMP CAxSelvaneUniv::GetClassInfo(ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = axcom::type_info(CLSID_AxSelvaneUniv);
  // The lookup is by CLSID, so this describes the class, whereas GetTypeInfo describes the dual
  // interface. A failed lookup has already left *info null.
  if (*info == nullptr) return TYPE_E_CANTLOADLIBRARY;
  (*info)->AddRef();
  return S_OK;
}

// A host can ask here for the event interface's IID and pass it to FindConnectionPoint, so both
// must name the same DIID.
STDMETHODIMP CAxSelvaneUniv::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = DIID__IAxSelvaneUnivEvents;
  return S_OK;
}

// ---- IConnectionPointContainer ----

STDMETHODIMP CAxSelvaneUniv::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CAxSelvaneUniv::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(riid, DIID__IAxSelvaneUnivEvents)) return CONNECT_E_NOCONNECTION;
  *out = new_event_connection_point(this);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// ---- ISupportErrorInfo ----

STDMETHODIMP CAxSelvaneUniv::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_FALSE is a success code too, so a caller must compare with S_OK rather than use SUCCEEDED.
  return IsEqualIID(riid, IID_IAxSelvaneUniv) ? S_OK : S_FALSE;
}

// ---- IPersistStreamInit: the extent ----

STDMETHODIMP CAxSelvaneUniv::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = CLSID_AxSelvaneUniv;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

// The stream holds the extent's two HIMETRIC values ("_cx", "_cy").
STDMETHODIMP CAxSelvaneUniv::Load(IStream* stream) {
  if (stream == nullptr) return E_POINTER;
  LONG size[2] = {};
  ULONG read = 0;
  const HRESULT hr = stream->Read(size, sizeof size, &read);
  if (FAILED(hr)) return hr;
  // Read may succeed with fewer bytes than asked, so the count is checked as well. extent_ is set
  // only after these checks, so a short stream or a negative size leaves the old extent; zero is
  // accepted.
  if (read != sizeof size || size[0] < 0 || size[1] < 0) return E_FAIL;
  extent_ = {size[0], size[1]};
  dirty_ = false;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::Save(IStream* stream, BOOL clear_dirty) {
  if (stream == nullptr) return E_POINTER;
  const LONG size[2] = {extent_.cx, extent_.cy};
  const HRESULT hr = stream->Write(size, sizeof size, nullptr);
  // A failed write keeps the dirty mark, so the host can still see that the extent needs saving.
  if (SUCCEEDED(hr) && clear_dirty) dirty_ = false;
  return hr;
}

STDMETHODIMP CAxSelvaneUniv::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  // This is exactly what Save writes, two 4-byte LONGs or 8 bytes, and must change with it, since
  // a host may size its buffer by it.
  size->QuadPart = 2 * sizeof(LONG);
  return S_OK;
}

// The member initialisers already give a new object its extent, 2540 by 2540 HIMETRIC, which is
// 25.4 mm or one inch a side.
STDMETHODIMP CAxSelvaneUniv::InitNew() { return S_OK; }

// ---- IPersistStorage: the same extent in the storage's "Contents" stream ----

STDMETHODIMP CAxSelvaneUniv::InitNew(IStorage* storage) {
  return storage != nullptr ? S_OK : E_POINTER;
}

STDMETHODIMP CAxSelvaneUniv::Load(IStorage* storage) {
  if (storage == nullptr) return E_POINTER;
  IStream* stream = nullptr;
  // A stream inside a storage must be opened with exclusive sharing. If "Contents" is missing, the
  // error of OpenStream is returned and the extent stays as it was.
  HRESULT hr =
      storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (FAILED(hr)) return hr;
  hr = Load(stream);
  stream->Release();
  return hr;
}

STDMETHODIMP CAxSelvaneUniv::Save(IStorage* storage, BOOL) {
  if (storage == nullptr) return E_POINTER;
  IStream* stream = nullptr;
  // STGM_CREATE replaces an existing "Contents" stream, so saving again into the same storage does
  // not fail on the name.
  HRESULT hr = storage->CreateStream(L"Contents", STGM_WRITE | STGM_CREATE | STGM_SHARE_EXCLUSIVE,
                                     0, 0, &stream);
  if (FAILED(hr)) return hr;
  hr = Save(stream, TRUE);
  stream->Release();
  return hr;
}

// Load and Save keep neither the storage pointer nor an open stream, so there is nothing to reopen
// here or to release in HandsOffStorage.
STDMETHODIMP CAxSelvaneUniv::SaveCompleted(IStorage*) { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::HandsOffStorage() { return S_OK; }
