// AxRevokeCert: revocation and suspension of a set the user chooses, asked
// of the CA with a revocation request signed by the set's own key. The set
// is deleted only after the CA answered that its certificate is revoked; a
// suspension deletes nothing, and any other answer leaves the set as it
// was and shows the CA's text.
#include <cstring>
#include <string>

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
#include "env/result.h"
#include "services/cmp/cmp_store.h"

namespace {

constexpr int kSelectionRevoke = 3;
constexpr int kSelectionHold = 2;

bool confirmed(const char* question) {
  return AxMessageBox(question, kAxCaptionCertManagement, AX_BOX_OK_CANCEL | ui::kIconQuestion) ==
         ui::kIdOk;
}

// The user's confirmation and, for a revocation, the reason; -1 when
// cancelled.
int ask_reason(int mode, T_CMP_REVOKE_INFO& request) {
  if (mode == T_CMP_REVOKE_HOLD) {
    if (!confirmed(kAxConfirmHoldText)) return AXERR_USER_CANCEL;
    std::strcpy(request.reason, "certificateHold");
    return 0;
  }
  if (!confirmed(kAxConfirmRevokeText)) return AXERR_USER_CANCEL;
  AxRevokeReasonRun reason;
  const int end = AxCurrentIssueDialogs().revoke_reason(reason);
  if (end == AX_END_CANCEL) return AXERR_USER_CANCEL;
  if (end == AX_END_OK) {
    std::strncpy(request.reason, reason.reason, sizeof request.reason - 1);
    request.reason[sizeof request.reason - 1] = '\0';
  }
  return 0;
}

// The chosen set and the CMP records of one run, released together.
struct RevokeRun {
  explicit RevokeRun(T_CONTEXT* context) : cmp(context), media(context) {}
  ~RevokeRun() { T_FreeUserCertAndKeys(cmp.ctx, &cmp.request.revoke.current); }
  AxCmpRun cmp;
  AxWipedMedia media;
};

// A failure at the CA, or before it answered: its text is shown and
// becomes the custom error text; the set stays as it was.
int ca_failure(AxControl* c, const char* text) {
  const char* chosen = AxFailureText(AxToolkitContext(), text);
  std::strncpy(c->customErrorText, chosen != nullptr ? chosen : "", sizeof c->customErrorText - 1);
  c->customErrorText[sizeof c->customErrorText - 1] = '\0';
  AxReport(c, c->customErrorText, kAxCaptionCertManagement, ui::kIconExclamation);
  return AXERR_CUSTOM;
}

// The CA's answer is believed only under its encryption certificate,
// which the control's validation (trusting the stored root) checks first.
int check_ca_cert(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& cert) {
  const int rc = AxValidateCaCert(c, &cert);
  if (rc == 0) return 0;
  TI_SetResult(ctx, rc);
  c->lastError = rc;
  const char* reason = AxGetErrorContent(c);
  const std::string text = std::string(kAxCaInvalidText) + "\n" + (reason != nullptr ? reason : "");
  AxReport(c, text.c_str(), kAxCaptionCaValidation, ui::kIconExclamation);
  return rc;
}

int ask_ca(AxControl* c, RevokeRun& run, int mode) {
  AxCmpRun& cmp = run.cmp;
  T_CONTEXT* ctx = cmp.ctx;
  T_CMP_REQUEST& request = cmp.request;
  AxShowWaitDlg(c, kAxWaitReadRevokeSet);
  if (const int rc =
          T_LoadUserCertAndKeys(ctx, &run.media.mi, &request.revoke.current, &cmp.session);
      rc != 0) {
    const int last = T_GetLastError(ctx);
    return last != 0 ? last : rc;
  }
  AxShowWaitDlg(c, kAxWaitKeyPolicy);
  if (T_CmpGetKeyPolicy(ctx, &request, &cmp.session) != 0) return ca_failure(c, cmp.session.caText);
  if (const int rc = check_ca_cert(c, ctx, cmp.session.caEncCert); rc != 0) return rc;
  AxShowWaitDlg(c, mode == T_CMP_REVOKE_CERT ? kAxWaitRevoke : kAxWaitHold);
  if (T_CmpRevokeCert(ctx, &request, &cmp.session, &cmp.result) != 0)
    return ca_failure(c, cmp.result.message);
  // Revoked at the CA: the set's keys have no use left. The deletion's
  // code does not change the answer: the certificate is revoked.
  if (mode == T_CMP_REVOKE_CERT) T_DeleteUserCert(ctx, &run.media.mi);
  AxCloseWaitDlg(c);
  return 0;
}

int revoke(AxControl* c, T_CONTEXT* ctx, int mode) {
  if (mode != T_CMP_REVOKE_CERT && mode != T_CMP_REVOKE_HOLD) return AXERR_USER_CANCEL;
  RevokeRun run(ctx);
  c->selectionMode = mode == T_CMP_REVOKE_CERT ? kSelectionRevoke : kSelectionHold;
  const int chosen = AxSelectCertset(c, AX_PURPOSE_USE, 1, &run.media.mi);
  c->selectionMode = 0;
  if (chosen != 0) return AXERR_USER_CANCEL;
  T_CMP_REQUEST& request = run.cmp.request;
  request.kind = T_CMP_KIND_REVOKE;
  request.revoke.mode = static_cast<uint8_t>(mode);
  if (const int rc = ask_reason(mode, request.revoke); rc != 0) return rc;
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  if (cfg == nullptr) return AXERR_USER_CANCEL;
  if (const int rc = AxSetCaServerFromConfig(ctx, *cfg, 0); rc != 0) return rc;
  const int rc = ask_ca(c, run, mode);
  AxCloseWaitDlg(c);
  return rc;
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
