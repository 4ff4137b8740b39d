// AxRevokeCert: revocation and suspension of a set the user chooses. This
// control does not send revocation requests to the CA, so it never
// removes a set on its own: a set whose certificate is still valid at the
// CA must keep its keys. The user is told to apply at the CA.
#include <cstring>

#include "control/errors.h"
#include "control/issue/cmp_run.h"
#include "control/issue/issue_dialogs.h"
#include "control/issue/issue_texts.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "control/texts.h"
#include "env/messages.h"
#include "services/cmp/cmp_store.h"

namespace {

constexpr int kModeRevoke = 1;
constexpr int kModeHold = 2;
constexpr int kSelectionRevoke = 3;
constexpr int kSelectionHold = 2;

bool confirmed(const char* question) {
  return AxMessageBox(question, kAxCaptionCertManagement, AX_BOX_OK_CANCEL | ui::kIconQuestion) ==
         ui::kIdOk;
}

// The user's confirmation and, for a revocation, the reason; -1 when
// cancelled.
int ask_reason(int mode, AxRevokeReasonRun& reason) {
  if (mode == kModeHold) {
    if (!confirmed(kAxConfirmHoldText)) return AXERR_USER_CANCEL;
    std::strcpy(reason.reason, "certificateHold");
    return 0;
  }
  if (!confirmed(kAxConfirmRevokeText)) return AXERR_USER_CANCEL;
  return AxCurrentIssueDialogs().revoke_reason(reason) == AX_END_CANCEL ? AXERR_USER_CANCEL : 0;
}

int revoke(AxControl* c, T_CONTEXT* ctx, int mode) {
  if (mode != kModeRevoke && mode != kModeHold) return AXERR_USER_CANCEL;
  AxWipedMedia media(ctx);
  c->selectionMode = mode == kModeRevoke ? kSelectionRevoke : kSelectionHold;
  const int chosen = AxSelectCertset(c, AX_PURPOSE_USE, 1, &media.mi);
  c->selectionMode = 0;
  if (chosen != 0) return AXERR_USER_CANCEL;
  AxRevokeReasonRun reason;
  if (const int rc = ask_reason(mode, reason); rc != 0) return rc;
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  if (cfg == nullptr) return AXERR_USER_CANCEL;
  if (const int rc = AxSetCaServerFromConfig(ctx, *cfg, 0); rc != 0) return rc;

  // The set must still open; nothing of it changes.
  AxShowWaitDlg(c, kAxWaitReadRevokeSet);
  T_CMP_USER_CERTS current{};
  T_CMP_SESSION session{};
  session.socket = -1;
  const int loaded = T_LoadUserCertAndKeys(ctx, &media.mi, &current, &session);
  T_FreeUserCertAndKeys(ctx, &current);
  AxCloseWaitDlg(c);
  if (loaded != 0) {
    const int last = T_GetLastError(ctx);
    return last != 0 ? last : loaded;
  }
  c->lastError = AXERR_REVOKE_NOT_SUPPORTED;
  AxMessageBox(AxGetErrorContent(c), kAxCaptionCertManagement, ui::kIconInformation);
  return AXERR_REVOKE_NOT_SUPPORTED;
}

}  // namespace

int AxRevokeCert(AxControl* c, int mode) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) {
    AxReportNoContext(c);
    return AXERR_USER_CANCEL;
  }
  if (c == nullptr) return AXERR_USER_CANCEL;
  const int rc = revoke(c, ctx, mode);
  c->lastError = rc;
  return rc;
}
