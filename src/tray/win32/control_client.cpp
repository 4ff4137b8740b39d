/*
 * Owns one IDispatch pointer to the control and calls its methods by dispatch id without
 * arguments. COM must be initialised on the calling thread before create.
 */
#include "tray/win32/control_client.h"

#include <objbase.h>
#include <oleauto.h>

#include "tray/tray_logic.h"

namespace tray::win32 {

// {3F7C3630-0482-4E5D-B61B-257726ED2631}
const CLSID kControlClsid = {
    0x3F7C3630, 0x0482, 0x4E5D, {0xB6, 0x1B, 0x25, 0x77, 0x26, 0xED, 0x26, 0x31}};

// Drops the previous object first, so a failed create leaves the client empty.
bool ControlClient::create(const CLSID& clsid) {
  release();
  IDispatch* dispatch = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&dispatch)))) {
    return false;
  }
  dispatch_ = dispatch;
  return true;
}

void ControlClient::release() {
  if (dispatch_ != nullptr) dispatch_->Release();
  dispatch_ = nullptr;
}

bool ControlClient::invoke(DISPID dispid, int* result) {
  if (dispatch_ == nullptr) return false;
  DISPPARAMS none = {};
  VARIANT answer;
  VariantInit(&answer);
  HRESULT hr = dispatch_->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                                 &answer, nullptr, nullptr);
  // Converts the answer in place to a 32-bit integer; an answer that cannot be converted counts as
  // a failed call and leaves *result untouched.
  bool ok = SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&answer, &answer, 0, VT_I4));
  if (ok && result != nullptr) *result = answer.lVal;
  VariantClear(&answer);
  return ok;
}

// Returns 0 when the call fails too, so 0 alone does not prove the control answered.
int ControlClient::set_common_info() {
  int result = 0;
  invoke(kDispidSetCommonInfo, &result);
  return result;
}

int ControlClient::management_cert() {
  int result = 0;
  invoke(kDispidManagementCert, &result);
  return result;
}

}  // namespace tray::win32
