// The control created by its class identifier, reached through its
// dispatch interface.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace tray::win32 {

// The control's class: AxSelvaneUniv.AxSelvaneUniv.
extern const CLSID kControlClsid;

class ControlClient {
 public:
  ControlClient() = default;
  ~ControlClient() { release(); }
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  // Creates the control; false when it could not be.
  bool create(const CLSID& clsid);
  bool created() const { return dispatch_ != nullptr; }
  void release();

  // Invokes a method without arguments that returns an integer; nullopt
  // style: false when the call did not go through.
  bool invoke(DISPID dispid, int* result);

  // The settings dialog and the certificate manager of the control.
  int set_common_info();
  int management_cert();

 private:
  IDispatch* dispatch_ = nullptr;
};

}  // namespace tray::win32
