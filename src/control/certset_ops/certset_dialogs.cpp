/*
 * Keeps one process-wide pointer to the installed dialogs and falls back to a static object that
 * cancels, so callers always get a usable reference, even before any installation.
 */
#include "control/certset_ops/certset_dialogs.h"

#include "control/select/dialog_seam.h"

namespace {

class CancellingDialogs final : public AxCertsetDialogs {
 public:
  int media_select(AxMediaChoice&) override { return AX_END_CANCEL; }
  int convert(AxConvertRun&) override { return AX_END_CANCEL; }
};

CancellingDialogs cancelling;
AxCertsetDialogs* installed = nullptr;

}  // namespace

AxCertsetDialogs& AxCurrentCertsetDialogs() {
  return installed != nullptr ? *installed : cancelling;
}

void AxInstallCertsetDialogs(AxCertsetDialogs* dialogs) { installed = dialogs; }
