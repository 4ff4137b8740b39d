/*
 * Keeps one process-wide pointer to the dialogs in use and falls back to a built-in set, so
 * callers get a usable reference. Nothing is owned here: an installed object must stay alive until
 * it is replaced.
 */
#include "control/settings/settings_seam.h"

#include "control/select/dialog_seam.h"

namespace {

class CancellingDialogs final : public AxSettingsDialogs {
 public:
  int config(T_CONTEXT*, AxConfigRun&) override { return AX_END_CANCEL; }
  int firewall_check(T_CONTEXT*) override { return AX_END_CANCEL; }
  int crl_import(T_CONTEXT*) override { return AX_END_CANCEL; }
};

CancellingDialogs cancelling;
AxSettingsDialogs* installed = nullptr;

}  // namespace

AxSettingsDialogs& AxCurrentSettingsDialogs() {
  return installed != nullptr ? *installed : cancelling;
}

void AxInstallSettingsDialogs(AxSettingsDialogs* dialogs) { installed = dialogs; }
