// CAxSelvaneUniv, the control class: the dual interface IAxSelvaneUniv over
// the type library, the interfaces that make it safe and known to a
// scripting host, and the control fields its operations share.
#pragma once

#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "AxSelvaneUniv.h"
#include "control/com/text_convert.h"
#include "control/control.h"

class CAxSelvaneUniv final : public IAxSelvaneUniv,
                             public IObjectSafety,
                             public IProvideClassInfo2,
                             public IConnectionPointContainer,
                             public ISupportErrorInfo,
                             public IPersistStreamInit {
 public:
  // A new object for riid (E_OUTOFMEMORY, E_NOINTERFACE).
  static HRESULT create(REFIID riid, void** out);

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

  // IPersistStreamInit: the control keeps nothing but its extent.
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* stream) override;
  STDMETHODIMP Save(IStream* stream, BOOL clear_dirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;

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
  AxControl fields_;
  DWORD safety_ = 0;
};
