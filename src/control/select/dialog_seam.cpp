/*
 * One process-wide pointer decides which dialogs run, with a built-in set that cancels as the
 * fallback, and the run records wipe typed secrets when they go out of scope.
 */
#include "control/select/dialog_seam.h"

#include "plat/secure.h"

namespace {

class CancellingDialogs final : public AxDialogs {
 public:
  int cert_select(AxControl*, AxCertSelectRun&) override { return AX_END_CANCEL; }
  int password(AxPasswordRun&) override { return AX_END_CANCEL; }
  int change_password(AxChangePasswordRun&) override { return AX_END_CANCEL; }
};

CancellingDialogs cancelling;
AxDialogs* installed = nullptr;

}  // namespace

// Callers must copy the record out before the run ends.
AxCertSelectRun::~AxCertSelectRun() { plat::secure_wipe(&record, sizeof record); }
AxPasswordRun::~AxPasswordRun() { plat::secure_wipe(text, sizeof text); }
AxChangePasswordRun::~AxChangePasswordRun() {
  plat::secure_wipe(oldPassword, sizeof oldPassword);
  plat::secure_wipe(newPassword, sizeof newPassword);
}

AxDialogs& AxCurrentDialogs() { return installed != nullptr ? *installed : cancelling; }

// The installed object must outlive its use here.
void AxInstallDialogs(AxDialogs* dialogs) { installed = dialogs; }
