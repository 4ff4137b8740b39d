// The seam between the settings operations and their dialogs: the settings
// hub with its pages, the connection check and the CRL import. The control
// library installs the windowed ones; tests install scripted ones. Without
// any, every dialog answers cancel.
#pragma once

#include "env/context.h"
#include "storage/config/config_common.h"

struct AxConfigRun {
  T_CONFIG_COMMON working{};  // the pages edit this copy of the record
};

class AxSettingsDialogs {
 public:
  virtual ~AxSettingsDialogs() = default;
  // Each runs its dialog modally and returns the end code (1 OK, 2 cancel).
  virtual int config(T_CONTEXT* ctx, AxConfigRun& run) = 0;
  virtual int firewall_check(T_CONTEXT* ctx) = 0;
  // 1 after a fetch ended the dialog; 2 when it was closed.
  virtual int crl_import(T_CONTEXT* ctx) = 0;
};

AxSettingsDialogs& AxCurrentSettingsDialogs();
// Installs dialogs (not owned); nullptr restores the cancelling default.
void AxInstallSettingsDialogs(AxSettingsDialogs* dialogs);
