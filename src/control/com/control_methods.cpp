// The interface methods: the generated forwarders and workers, the helpers
// they share, and the methods written by hand.
#include <new>

#include "control/com/control_object.h"
#include "control/com/second_instance.h"
#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/page/page_state.h"
#include "control/policy.h"
#include "env/alloc.h"
#include "plat/secure.h"

// ---- workers ----

namespace {

// The page object whose call is being forwarded to a worker of this
// process; 0 outside a forward. A worker in another process (the elevated
// one) sees 0 and counts every page's calls as one's.
uint64_t forwarding_page = 0;

class Forwarding {
 public:
  explicit Forwarding(uint64_t page) : saved_(forwarding_page) { forwarding_page = page; }
  ~Forwarding() { forwarding_page = saved_; }
  Forwarding(const Forwarding&) = delete;
  Forwarding& operator=(const Forwarding&) = delete;

 private:
  uint64_t saved_;
};

}  // namespace

CAxSelvaneUniv::WorkerTexts::WorkerTexts(TextCode code, std::initializer_list<BSTR> strings) {
  texts_.reserve(strings.size());
  for (BSTR s : strings) {
    std::optional<std::string> text = to_control_text(s, code);
    if (!text) refused_ = true;
    // A null string stays a null text for the operation.
    texts_.push_back(s != nullptr ? std::move(text) : std::nullopt);
  }
}

CAxSelvaneUniv::WorkerTexts::~WorkerTexts() {
  for (auto& text : texts_)
    if (text) plat::secure_wipe(text->data(), text->size());
}

bool CAxSelvaneUniv::begin_work(const WorkerTexts& texts) {
  AxStartOnce();
  ran_last_call_ = true;
  // A new call: what the person said in an earlier one does not carry over.
  AxBeginCall(&fields_, forwarding_page != 0 ? forwarding_page : page_id_);
  if (!texts.refused()) return true;
  // A text the code page cannot hold is refused, never approximated: the
  // control would otherwise sign or store another text than the page sent.
  fields_.lastError = AXERR_INVALID_INPUT;
  if (T_CONTEXT* ctx = AxToolkitContext()) ctx->lastError = AXERR_INVALID_INPUT;
  return false;
}

HRESULT CAxSelvaneUniv::refuse_text(BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocString(L"");
  return S_OK;
}

HRESULT CAxSelvaneUniv::refuse_int(int* out) {
  if (out == nullptr) return E_POINTER;
  *out = fields_.lastError;
  return S_OK;
}

HRESULT CAxSelvaneUniv::text_result(char* text, TextCode code, BSTR* out) {
  const HRESULT hr = text_result(static_cast<const char*>(text), code, out);
  T_Free(nullptr, text);
  return hr;
}

HRESULT CAxSelvaneUniv::text_result(const char* text, TextCode code, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = to_automation_string(text, code);
  return S_OK;
}

HRESULT CAxSelvaneUniv::int_result(int value, TextCode, int* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// ---- forwarders ----

// BSTR copies of the caller's strings for one call.
class BstrCopy {
 public:
  explicit BstrCopy(BSTR s)
      : copy_(s != nullptr ? SysAllocStringLen(s, SysStringLen(s)) : nullptr) {}
  ~BstrCopy() { SysFreeString(copy_); }
  BstrCopy(const BstrCopy&) = delete;
  BstrCopy& operator=(const BstrCopy&) = delete;
  operator BSTR() const { return copy_; }

 private:
  BSTR copy_;
};

IAxSelvaneUniv* CAxSelvaneUniv::second_instance() {
  if (axcom::second_instance() == nullptr) {
    int ignored = 0;
    ElevationAdmin(&ignored);
  }
  return axcom::second_instance();
}

// Without a second instance, or when the call into it fails, the page gets
// the empty result and the page's own object the code 110000.
template <class Call>
HRESULT CAxSelvaneUniv::forward_text(BSTR* out, Call call) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  BSTR result = nullptr;
  IAxSelvaneUniv* worker = second_instance();
  const Forwarding forwarding(page_id_);
  ran_last_call_ = false;
  if (worker == nullptr || FAILED(call(worker, &result))) {
    SysFreeString(result);
    ran_last_call_ = true;
    fields_.customErrorText[0] = '\0';
    fields_.lastError = AXERR_CUSTOM;
    *out = SysAllocString(L"");
    return S_OK;
  }
  *out = through_system_code_page(result);
  SysFreeString(result);
  return S_OK;
}

template <class Call>
HRESULT CAxSelvaneUniv::forward_int(int* out, Call call) {
  if (out == nullptr) return E_POINTER;
  *out = 0;
  IAxSelvaneUniv* worker = second_instance();
  const Forwarding forwarding(page_id_);
  ran_last_call_ = false;
  if (worker == nullptr || FAILED(call(worker, out))) {
    ran_last_call_ = true;
    fields_.customErrorText[0] = '\0';
    fields_.lastError = AXERR_CUSTOM;
    *out = AXERR_CUSTOM;
  }
  return S_OK;
}

#include "com_methods.inc"

// ---- methods written by hand ----

// The code and text of this object's last call: its own when the call ran
// here (the symmetric methods, the channel, the file pair, a failed
// forward), else the second instance's.
STDMETHODIMP CAxSelvaneUniv::GetErrorCode(int* pVal) {
  if (ran_last_call_) return ComGetErrorCode(pVal);
  return forward_int(pVal, [](IAxSelvaneUniv* w, int* out) { return w->ComGetErrorCode(out); });
}

STDMETHODIMP CAxSelvaneUniv::GetErrorContent(BSTR* pVal) {
  if (ran_last_call_) return ComGetErrorContent(pVal);
  return forward_text(pVal, [](IAxSelvaneUniv* w, BSTR* out) { return w->ComGetErrorContent(out); });
}

STDMETHODIMP CAxSelvaneUniv::ElevationAdmin(int*) { return axcom::make_second_instance(); }

bool CAxSelvaneUniv::set_policy_text(const char* text) { return AxSetPolicyText(&fields_, text); }

// The text goes to the object itself and, like every worker's argument, to
// the second instance where the plain policy methods run their selection.
// An elevated second instance (another process) keeps its own text.
STDMETHODIMP CAxSelvaneUniv::SetPolicy(BSTR bstrData, int*) {
  const WorkerTexts t(TextCode::ansi, {bstrData});
  if (!begin_work(t)) return S_FALSE;
  if (!set_policy_text(t[0])) return S_FALSE;
  second_instance();
  CAxSelvaneUniv* worker = axcom::second_instance_in_process();
  if (worker != nullptr && worker != this) worker->set_policy_text(t[0]);
  return S_OK;
}

STDMETHODIMP CAxSelvaneUniv::SetPolicies(BSTR, int*) { return S_OK; }


STDMETHODIMP CAxSelvaneUniv::genSecureChannel(BSTR bstrURL, int* pVal) {
  if (pVal == nullptr) return E_POINTER;
  const WorkerTexts t(TextCode::ansi, {bstrURL});
  if (!begin_work(t)) {
    *pVal = -1;
    return S_FALSE;
  }
  const bool ok = AxGenSecureChannel(&fields_, t[0]) == 0;
  *pVal = ok ? 0 : -1;
  return ok ? S_OK : S_FALSE;
}

STDMETHODIMP CAxSelvaneUniv::secureChannel(BSTR bstrURL, BSTR bstrPlainData, BSTR bstrFlag,
                                           BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  const WorkerTexts t(TextCode::ansi, {bstrURL, bstrFlag});
  if (!begin_work(t)) return S_FALSE;
  // The data crosses the channel as UTF-8.
  const WorkerTexts data(TextCode::utf8, {bstrPlainData});
  if (data.refused()) return S_FALSE;
  char* result = AxSecureChannel(&fields_, t[0], data[0], t[1]);
  if (result == nullptr || result[0] == '\0') {
    T_Free(nullptr, result);
    return S_FALSE;
  }
  return text_result(result, TextCode::utf8, pVal);
}

// The string result is not set; the outcome is S_OK or S_FALSE, with the
// code in the object's last error.
STDMETHODIMP CAxSelvaneUniv::FileEncipher(BSTR bstrEncAlg, BSTR bstrSymmKey, BSTR bstrFilePath,
                                          BSTR*) {
  const WorkerTexts t(TextCode::ansi, {bstrEncAlg, bstrSymmKey, bstrFilePath});
  if (!begin_work(t)) return S_FALSE;
  T_Free(nullptr, AxFileEncipher(&fields_, t[0], t[1], t[2]));
  return fields_.lastError == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CAxSelvaneUniv::FileDecipher(BSTR bstrEncAlg, BSTR bstrSymmKey, BSTR bstrFilePath,
                                          BSTR*) {
  const WorkerTexts t(TextCode::ansi, {bstrEncAlg, bstrSymmKey, bstrFilePath});
  if (!begin_work(t)) return S_FALSE;
  T_Free(nullptr, AxFileDecipher(&fields_, t[0], t[1], t[2]));
  return fields_.lastError == 0 ? S_OK : S_FALSE;
}
