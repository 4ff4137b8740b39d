// The stock control interfaces of CAxSelvaneUniv. The control has no
// surface of its own: it is windowless, draws nothing, keeps only its
// extent, and otherwise answers its host the way a plain control does.
#include "control/com/control_object.h"

namespace {

// Stores a new interface pointer in a field that owns one reference. The new pointer gets its
// AddRef before the old one is released: if both are the same object and the field holds its last
// reference, the reverse order would destroy it before it is stored. Either side may be null, so
// passing null simply clears the field.
template <class T>
void replace(T*& field, T* value) {
  if (value != nullptr) value->AddRef();
  if (field != nullptr) field->Release();
  field = value;
}

// 0x20191: set client site first, activate when visible, inside-out, can't
// link inside, recompose on resize (the registered "MiscStatus").
constexpr DWORD kMiscStatus = 0x20191;

}  // namespace

// ---- IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject ----

STDMETHODIMP CAxSelvaneUniv::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = nullptr;
  // The handle is nulled before failing, so a host that ignores the code does not go on with a
  // stale window.
  return E_FAIL;  // windowless
}

STDMETHODIMP CAxSelvaneUniv::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP CAxSelvaneUniv::InPlaceDeactivate() { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::UIDeactivate() { return S_OK; }

// The rectangle is checked but not kept. Nothing here needs it later, since the hit tests below
// receive their bounds from the caller each time.
STDMETHODIMP CAxSelvaneUniv::SetObjectRects(LPCRECT position, LPCRECT) {
  return position != nullptr ? S_OK : E_POINTER;
}

STDMETHODIMP CAxSelvaneUniv::ReactivateAndUndo() { return E_NOTIMPL; }

STDMETHODIMP CAxSelvaneUniv::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
  // The result pointer is optional, and zero is left there even though the message counts as
  // unhandled.
  if (result != nullptr) *result = 0;
  return S_FALSE;  // not handled: the host's default processing applies
}

STDMETHODIMP CAxSelvaneUniv::GetDropTarget(IDropTarget** target) {
  if (target == nullptr) return E_POINTER;
  *target = nullptr;
  return E_NOTIMPL;
}

// S_FALSE says that the keystroke was not used, so the host goes on translating it itself.
STDMETHODIMP CAxSelvaneUniv::TranslateAccelerator(LPMSG) { return S_FALSE; }

STDMETHODIMP CAxSelvaneUniv::OnFrameWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::OnDocWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::EnableModeless(BOOL) { return S_OK; }

// ---- IOleControl ----

STDMETHODIMP CAxSelvaneUniv::GetControlInfo(CONTROLINFO* info) {
  if (info == nullptr) return E_POINTER;
  // A null table with a count of zero means no mnemonics, so OnMnemonic has nothing to act on.
  // cbSize is left as the caller filled it.
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::OnMnemonic(MSG*) { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::OnAmbientPropertyChange(DISPID) { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::FreezeEvents(BOOL) { return S_OK; }

// ---- IOleObject ----

STDMETHODIMP CAxSelvaneUniv::SetClientSite(IOleClientSite* site) {
  // Null is a valid site here: it is how a host detaches, and it releases the reference held on
  // the former one.
  replace(site_, site);
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  *site = site_;
  // The caller receives its own reference and must release it. With no site set the answer is
  // still S_OK, with a null pointer.
  if (site_ != nullptr) site_->AddRef();
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::Close(DWORD) {
  // The holder exists only once Advise has been called, so a null holder means that nobody is
  // waiting for the notice. The save option is not looked at, and the site stays until
  // SetClientSite replaces it.
  if (advise_holder_ != nullptr) advise_holder_->SendOnClose();
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

STDMETHODIMP CAxSelvaneUniv::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker == nullptr) return E_POINTER;
  *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CAxSelvaneUniv::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CAxSelvaneUniv::GetClipboardData(DWORD, IDataObject** data) {
  if (data == nullptr) return E_POINTER;
  *data = nullptr;
  return E_NOTIMPL;
}

// Accepts the activation verbs without doing anything, as there is no window to show or hide.
// OLEOBJ_S_INVALIDVERB is a success code, so a host testing with FAILED does not see an unknown
// verb as an error.
STDMETHODIMP CAxSelvaneUniv::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_HIDE:
      return S_OK;
    default:
      return OLEOBJ_S_INVALIDVERB;
  }
}

STDMETHODIMP CAxSelvaneUniv::EnumVerbs(IEnumOLEVERB** verbs) {
  // The list comes from the registry entry of the class, not from the switch in DoVerb, so a
  // change to one has to be matched in the other.
  return OleRegEnumVerbs(CLSID_AxSelvaneUniv, verbs);
}

STDMETHODIMP CAxSelvaneUniv::Update() { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::IsUpToDate() { return S_OK; }

STDMETHODIMP CAxSelvaneUniv::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

STDMETHODIMP CAxSelvaneUniv::GetUserType(DWORD form, LPOLESTR* type) {
  return OleRegGetUserType(CLSID_AxSelvaneUniv, form, type);
}

STDMETHODIMP CAxSelvaneUniv::SetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // Only a real change marks the object dirty. With an extent of 2540 by 1270, setting the same
  // size again leaves dirty_ alone, while 2540 by 1271 raises it. The comparison must come before
  // the assignment, or it would never find a difference.
  if (size->cx != extent_.cx || size->cy != extent_.cy) dirty_ = true;
  extent_ = *size;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  // The IViewObject2 overload further down forwards here, so it refuses other aspects with the
  // same code.
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *size = extent_;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::Advise(IAdviseSink* sink, DWORD* connection) {
  // The holder is made on the first connection and kept for later ones. It hands out the
  // connection numbers that Unadvise takes back.
  if (advise_holder_ == nullptr) {
    const HRESULT hr = CreateOleAdviseHolder(&advise_holder_);
    if (FAILED(hr)) return hr;
  }
  return advise_holder_->Advise(sink, connection);
}

STDMETHODIMP CAxSelvaneUniv::Unadvise(DWORD connection) {
  // Without a holder no number was ever handed out, so whatever is passed cannot name a
  // connection.
  return advise_holder_ != nullptr ? advise_holder_->Unadvise(connection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP CAxSelvaneUniv::EnumAdvise(IEnumSTATDATA** advise) {
  if (advise == nullptr) return E_POINTER;
  *advise = nullptr;
  return advise_holder_ != nullptr ? advise_holder_->EnumAdvise(advise) : E_FAIL;
}

// The aspect is ignored. QuickActivate reports the same constant, so hosts get one answer
// whichever way they ask.
STDMETHODIMP CAxSelvaneUniv::GetMiscStatus(DWORD, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = kMiscStatus;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IViewObject, IViewObject2, IViewObjectEx: nothing to draw ----

STDMETHODIMP CAxSelvaneUniv::Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECTL, LPCRECTL,
                                  BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  // Success rather than E_NOTIMPL, so that a host painting its page does not take the empty
  // drawing for a failure.
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                         LOGPALETTE** colors) {
  if (colors == nullptr) return E_POINTER;
  *colors = nullptr;
  // S_FALSE with a null palette tells the host that there are no colours to realize.
  return S_FALSE;
}

STDMETHODIMP CAxSelvaneUniv::Freeze(DWORD, LONG, void*, DWORD* freeze) {
  if (freeze != nullptr) *freeze = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CAxSelvaneUniv::Unfreeze(DWORD) { return E_NOTIMPL; }

// Keeps a single sink: a new one displaces the old, and null disconnects. The aspects and flags
// are not stored, which is why GetAdvise answers with fixed values.
STDMETHODIMP CAxSelvaneUniv::SetAdvise(DWORD, DWORD, IAdviseSink* sink) {
  replace(view_sink_, sink);
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects != nullptr) *aspects = DVASPECT_CONTENT;
  if (flags != nullptr) *flags = 0;
  // Each out pointer is optional. A returned sink carries a reference that the caller has to
  // release.
  if (sink != nullptr) {
    *sink = view_sink_;
    if (view_sink_ != nullptr) view_sink_->AddRef();
  }
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  // The two-argument overload is chosen by argument count, so this does not call itself. Layer
  // index and target device play no part in the size.
  return GetExtent(aspect, size);
}

STDMETHODIMP CAxSelvaneUniv::GetRect(DWORD, LPRECTL rect) {
  if (rect != nullptr) *rect = {};
  return E_NOTIMPL;
}

STDMETHODIMP CAxSelvaneUniv::GetViewStatus(DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = 0;  // transparent: nothing of its own is drawn
  return S_OK;
}

// PtInRect leaves out the right and bottom edges: in bounds of 0, 0, 100, 50 the point 99, 49 is a
// hit and 100, 49 is outside.
STDMETHODIMP CAxSelvaneUniv::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG,
                                           DWORD* hit) {
  if (bounds == nullptr || hit == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *hit = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG,
                                          DWORD* hit) {
  if (bounds == nullptr || location == nullptr || hit == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  // Needed only as the destination of IntersectRect. Rectangles that merely share an edge have an
  // empty intersection and count as outside: bounds ending at x = 100 are not hit by a rectangle
  // starting at 100.
  RECT overlap{};
  *hit = IntersectRect(&overlap, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*,
                                              LPSIZEL) {
  return E_NOTIMPL;
}

// ---- ISpecifyPropertyPages, IQuickActivate ----

STDMETHODIMP CAxSelvaneUniv::GetPages(CAUUID* pages) {
  if (pages == nullptr) return E_POINTER;
  pages->cElems = 0;
  // With no array allocated, the caller has nothing to free.
  pages->pElems = nullptr;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (container == nullptr || control == nullptr) return E_POINTER;
  // The caller fills in both sizes. They are checked before other fields are touched, because a
  // shorter structure would be read or written past its end.
  if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL))
    return E_INVALIDARG;
  SetClientSite(container->pClientSite);
  // A null sink leaves an earlier one in place, whereas a null site in the line above clears the
  // stored site.
  if (container->pAdviseSink != nullptr) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  control->dwMiscStatus = kMiscStatus;
  control->dwViewStatus = 0;
  // Zero cookies: no event or property-change connection is made in this call.
  control->dwEventCookie = 0;
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::SetContentExtent(LPSIZEL size) {
  return SetExtent(DVASPECT_CONTENT, size);
}

STDMETHODIMP CAxSelvaneUniv::GetContentExtent(LPSIZEL size) {
  return GetExtent(DVASPECT_CONTENT, size);
}

// ---- IDataObject: no data formats ----

STDMETHODIMP CAxSelvaneUniv::GetData(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }

STDMETHODIMP CAxSelvaneUniv::GetDataHere(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }

STDMETHODIMP CAxSelvaneUniv::QueryGetData(FORMATETC*) { return DV_E_FORMATETC; }

STDMETHODIMP CAxSelvaneUniv::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  // DATA_S_SAMEFORMATETC goes with a null target device: the caller may treat the format it passed
  // as its own canonical form.
  if (out != nullptr) out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP CAxSelvaneUniv::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

STDMETHODIMP CAxSelvaneUniv::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) {
  if (formats == nullptr) return E_POINTER;
  *formats = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CAxSelvaneUniv::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP CAxSelvaneUniv::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

STDMETHODIMP CAxSelvaneUniv::EnumDAdvise(IEnumSTATDATA** advise) {
  if (advise != nullptr) *advise = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}
