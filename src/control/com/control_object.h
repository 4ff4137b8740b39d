// CAxSelvaneUniv, the control class: the dual interface IAxSelvaneUniv over
// the type library, the interfaces that make it safe and known to a
// scripting host, and the control fields its operations share.
#pragma once

#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "AxSelvaneUniv.h"
#include "control/com/text_convert.h"
#include "control/control.h"

class CAxSelvaneUniv final : public IAxSelvaneUniv,
                             public IViewObjectEx,
                             public IOleInPlaceObjectWindowless,
                             public IOleInPlaceActiveObject,
                             public IOleControl,
                             public IOleObject,
                             public IPersistStreamInit,
                             public ISupportErrorInfo,
                             public IConnectionPointContainer,
                             public ISpecifyPropertyPages,
                             public IQuickActivate,
                             public IPersistStorage,
                             public IDataObject,
                             public IProvideClassInfo2,
                             public IObjectSafety {
 public:
  // A new object for riid (E_OUTOFMEMORY, E_NOINTERFACE).
  static HRESULT create(REFIID riid, void** out);
  // A new object with one reference (E_OUTOFMEMORY).
  static HRESULT create_object(CAxSelvaneUniv** out);
  IAxSelvaneUniv* as_interface() { return this; }
  // The policy filter of the policy operations, set by SetPolicy of any
  // object of the process on the second instance too.
  bool set_policy_text(const char* text);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override;

  // IAxSelvaneUniv: the 165 methods.
#include "com_method_decls.inc"

  // IObjectSafety
  STDMETHODIMP GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) override;
  STDMETHODIMP SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // IConnectionPointContainer: one connection point, of the event interface.
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // IPersistStreamInit and IPersistStorage: the control keeps nothing but
  // its extent.
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* stream) override;
  STDMETHODIMP Save(IStream* stream, BOOL clear_dirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;
  STDMETHODIMP InitNew(IStorage* storage) override;
  STDMETHODIMP Load(IStorage* storage) override;
  STDMETHODIMP Save(IStorage* storage, BOOL same_as_load) override;
  STDMETHODIMP SaveCompleted(IStorage* storage) override;
  STDMETHODIMP HandsOffStorage() override;

  // The stock control interfaces (stock_interfaces.cpp): a windowless
  // control without a surface of its own.
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;
  STDMETHODIMP OnWindowMessage(UINT message, WPARAM wparam, LPARAM lparam,
                               LRESULT* result) override;
  STDMETHODIMP GetDropTarget(IDropTarget** target) override;
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
  STDMETHODIMP OnMnemonic(MSG* msg) override;
  STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
  STDMETHODIMP FreezeEvents(BOOL freeze) override;
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  STDMETHODIMP Close(DWORD save_option) override;
  STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
  STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                      LPCRECT rect) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
  STDMETHODIMP Update() override;
  STDMETHODIMP IsUpToDate() override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP Unadvise(DWORD connection) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device,
                    HDC target_dc, HDC dc, LPCRECTL bounds, LPCRECTL window_bounds,
                    BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR), ULONG_PTR cont_arg) override;
  STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device,
                           HDC target_dc, LOGPALETTE** colors) override;
  STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* freeze) override;
  STDMETHODIMP Unfreeze(DWORD freeze) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
  STDMETHODIMP GetViewStatus(DWORD* status) override;
  STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG close_hint,
                             DWORD* hit) override;
  STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG close_hint,
                            DWORD* hit) override;
  STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC target_dc,
                                DVEXTENTINFO* info, LPSIZEL size) override;
  STDMETHODIMP GetPages(CAUUID* pages) override;
  STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  STDMETHODIMP SetContentExtent(LPSIZEL size) override;
  STDMETHODIMP GetContentExtent(LPSIZEL size) override;
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP QueryGetData(FORMATETC* format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                       DWORD* connection) override;
  STDMETHODIMP DUnadvise(DWORD connection) override;
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advise) override;

 private:
  CAxSelvaneUniv();
  ~CAxSelvaneUniv();

  // The worker's arguments in the control's text form; refused when one
  // does not convert. Secrets among them are wiped when it goes.
  class WorkerTexts {
   public:
    WorkerTexts(TextCode code, std::initializer_list<BSTR> strings);
    ~WorkerTexts();
    WorkerTexts(const WorkerTexts&) = delete;
    WorkerTexts& operator=(const WorkerTexts&) = delete;
    bool refused() const { return refused_; }
    const char* operator[](std::size_t i) const { return texts_[i] ? texts_[i]->c_str() : nullptr; }

   private:
    std::vector<std::optional<std::string>> texts_;
    bool refused_ = false;
  };

  // The start of every worker: the toolkit starts on the first call, and a
  // refused argument stores 110001.
  bool begin_work(const WorkerTexts& texts);
  static HRESULT refuse_text(BSTR* out);
  HRESULT refuse_int(int* out);
  static HRESULT text_result(char* text, TextCode code, BSTR* out);
  static HRESULT text_result(const char* text, TextCode code, BSTR* out);
  static HRESULT int_result(int value, TextCode code, int* out);

  // The forwarders' path to the second instance.
  template <class Call>
  HRESULT forward_text(BSTR* out, Call call);
  template <class Call>
  HRESULT forward_int(int* out, Call call);
  IAxSelvaneUniv* second_instance();

  LONG refs_ = 1;
  // Tells this object's calls apart from other page objects' where they
  // meet: in the shared second instance.
  const uint64_t page_id_;
  // The last call ran in this object (its code is in fields_), not in the
  // second instance.
  bool ran_last_call_ = false;
  AxControl fields_;
  DWORD safety_ = 0;
  // The stock state: the site, the view sink, the OLE advise holder and
  // the extent in HIMETRIC (the only persisted property).
  IOleClientSite* site_ = nullptr;
  IAdviseSink* view_sink_ = nullptr;
  IOleAdviseHolder* advise_holder_ = nullptr;
  SIZEL extent_ = {2540, 2540};
  bool dirty_ = false;
};
