// CRootCaTrustDlg (resource 117): a root CA certificate's summary and
// fingerprint, "yes" (trust it) or "no", and a button to the root CA's
// page that publishes the fingerprints.
#pragma once

#include "control/dialogs/dialog_base.h"
#include "control/roottrust/root_trust.h"

namespace dialogs {

class CRootCaTrustDlg final : public DialogBase {
 public:
  explicit CRootCaTrustDlg(const AxRootTrustView& view) : view_(view) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;

  const AxRootTrustView& view_;
};

// Installs the windowed confirmation for the root-trust checks.
void install_root_trust_dialog();

}  // namespace dialogs
