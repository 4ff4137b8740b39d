// AxUpdateCert: the key update (new keys) and the certificate update (the
// same keys) of a set the user chooses.
#include <cstring>

#include "control/errors.h"
#include "control/issue/cmp_run.h"
#include "control/issue/issue_texts.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "control/select/select_texts.h"
#include "control/texts.h"
#include "env/messages.h"
#include "env/result.h"
#include "services/cmp/cmp_store.h"
#include "storage/media/media_vid.h"

namespace {

// Reported by check_km_set when the current set lacks its key-management certificate; the next one
// stands for a missing key.
constexpr int kNoKmCert = 70006;
constexpr int kNoKmKey = 70004;
constexpr int kSelectionKeyUpdate = 4;
constexpr int kSelectionCertUpdate = 1;

// The current set and the CMP records of one update, released together.
struct UpdateRun {
  explicit UpdateRun(T_CONTEXT* context) : cmp(context), media(context) {}
  // This body runs before the members are destroyed, so the loaded set is freed while the request
  // that holds it and the context still exist.
  ~UpdateRun() { T_FreeUserCertAndKeys(cmp.ctx, &cmp.request.update.current); }
  AxCmpRun cmp;
  AxWipedMedia media;
};

// A failure at the CA: its text becomes the custom error text.
int custom_failure(AxControl* c, const char* text) {
  const char* chosen = AxFailureText(AxToolkitContext(), text);
  std::strncpy(c->customErrorText, chosen != nullptr ? chosen : "", sizeof c->customErrorText - 1);
  // strncpy writes no terminator when the text fills the space, so the last byte is set here.
  c->customErrorText[sizeof c->customErrorText - 1] = '\0';
  return AXERR_CUSTOM;
}

// Prefers the toolkit's last error as the more precise code; when that is 0, the call's own code
// is returned so that the failure is not lost.
int last_code(T_CONTEXT* ctx, int rc) {
  const int last = T_GetLastError(ctx);
  return last != 0 ? last : rc;
}

// A CA that leaves the key-management keys to the user keeps the current
// ones: the set must hold both.
int check_km_set(T_CONTEXT* ctx, AxControl* c, const T_CMP_USER_CERTS& current) {
  // The certificate is looked at first, so a set that lacks both reports 70006, and 70004 means
  // that only the key is missing.
  int rc = 0;
  if (current.kmCert.Data == nullptr || current.kmCert.Length == 0)
    rc = kNoKmCert;
  else if (current.kmKey.Data == nullptr || current.kmKey.Length == 0)
    rc = kNoKmKey;
  if (rc != 0) {
    TI_SetResult(ctx, rc);
    c->lastError = rc;
  }
  return rc;
}

// Loads the current set, fetches the key policy and asks the CA for the update. Success leaves the
// new set in cmp.result, unsaved and unconfirmed, for save_and_confirm.
int exchange(AxControl* c, UpdateRun& run, int mode) {
  AxCmpRun& cmp = run.cmp;
  T_CONTEXT* ctx = cmp.ctx;
  T_CMP_REQUEST& request = cmp.request;
  T_CMP_SESSION& s = cmp.session;
  request.kind = T_CMP_KIND_UPDATE;
  AxShowWaitDlg(c, kAxWaitReadUpdateSet);
  if (const int rc = T_LoadUserCertAndKeys(ctx, &run.media.mi, &request.update.current, &s);
      rc != 0)
    return last_code(ctx, rc);
  request.update.mode = static_cast<uint8_t>(mode);
  // Keeps the CA from being told of success before the new set is stored.
  request.deferConfirmation = 1;
  // A key update brings the signing pair generated further down; a certificate update generates
  // none here and leaves the choice to the client.
  request.keySource = mode == T_CMP_UPDATE_KEY ? T_CMP_KEYS_SIGN_SUPPLIED : T_CMP_KEYS_GENERATE;

  AxShowWaitDlg(c, kAxWaitKeyPolicy);
  if (T_CmpGetKeyPolicy(ctx, &request, &s) != 0) {
    AxCloseWaitDlg(c);
    return custom_failure(c, s.caText);
  }
  AxCloseWaitDlg(c);
  // Only an exact "user" asks for this check. It comes after the policy, which settles who makes
  // these keys, and before the request, so an incomplete set stops the update while the CA has
  // changed nothing.
  if (std::strcmp(s.kmKeyGen, "user") == 0)
    if (const int rc = check_km_set(ctx, c, request.update.current); rc != 0) return rc;
  if (s.userNotice[0] != '\0')
    AxReport(c, s.userNotice, kAxCaptionSubscriber, ui::kIconInformation);
  if (mode == T_CMP_UPDATE_KEY) {
    AxShowWaitDlg(c, kAxWaitKeyPair);
    // The session's algorithm and size are those of the policy by now, so the pair must not be
    // generated earlier.
    if (const int rc = cmp.generate_sign_pair(); rc != 0) return rc;
  }
  AxShowWaitDlg(c, mode == T_CMP_UPDATE_KEY ? kAxWaitKeyUpdate : kAxWaitCertUpdate);
  if (T_CmpKeyUpdate(ctx, &request, &s, &cmp.result) != 0) {
    AxCloseWaitDlg(c);
    return custom_failure(c, cmp.result.message);
  }
  // The wait window stays open on this path; the save puts up its own text next.
  return 0;
}

// Saves the new set over the current one; only a saved set is confirmed.
int save_and_confirm(AxControl* c, const T_CONFIG_COMMON& cfg, UpdateRun& run) {
  AxCmpRun& cmp = run.cmp;
  T_CONTEXT* ctx = cmp.ctx;
  T_MEDIA_INFO& mi = run.media.mi;
  // With a WTLS certificate the second call is not made and the media record stays as it is.
  // Otherwise the VID random of the request must be in the record before the save receives it.
  if (cfg.CMP_ISWTLSCERT == 0 && TI_SetMediaVidRandom(ctx, &mi, &cmp.request.vidRandom) != 0)
    return TI_SetResult(ctx, T_ERR_MEMORY);
  const T_CMP_SESSION& s = cmp.session;
  AxShowWaitDlg(c, kAxWaitSaving);
  // The target is the record the selection filled, which is why the new set lands on the current
  // one.
  if (const int rc = T_SaveIssuedCertAndKeys(ctx, &mi, s.signAlgorithm, s.signKeySize,
                                             s.kmAlgorithm, s.kmKeySize, 0, &cmp.result);
      rc != 0) {
    AxReport(c, kAxUpdateSaveFailedText, kAxCaptionUpdate, ui::kIconInformation | ui::kTaskModal);
    return rc;
  }
  AxCloseWaitDlg(c);
  if (T_CmpSendCertConf(ctx, &cmp.session, &cmp.request, &cmp.result) != 0) {
    // Set before AxGetErrorContent, which takes its text from the control. The new set stays
    // stored although this returns a failure.
    c->lastError = AXERR_CERT_CONF_FAILED;
    AxReport(c, AxGetErrorContent(c), kAxCaptionCertManagement, ui::kIconExclamation);
    return AXERR_CERT_CONF_FAILED;
  }
  return 0;
}

int update(AxControl* c, T_CONTEXT* ctx, int mode) {
  // Refused before anything is selected or loaded, so the code below may treat any mode other than
  // T_CMP_UPDATE_KEY as the certificate update.
  if (mode != T_CMP_UPDATE_KEY && mode != T_CMP_UPDATE_CERT) return AXERR_USER_CANCEL;
  UpdateRun run(ctx);
  c->selectionMode = mode == T_CMP_UPDATE_KEY ? kSelectionKeyUpdate : kSelectionCertUpdate;
  const int chosen = AxSelectCertset(c, AX_PURPOSE_USE, 1, &run.media.mi);
  // The mode applies to this one selection; it is reset before the result is looked at, so a
  // cancelled selection does not leave it behind.
  c->selectionMode = 0;
  if (chosen != 0) return AXERR_USER_CANCEL;
  const char* question = mode == T_CMP_UPDATE_KEY ? kAxConfirmKeyUpdateText : kAxConfirmCertUpdateText;
  // No wait window has been opened by this function yet, so the box is shown directly rather than
  // through AxReport.
  if (AxMessageBox(question, kAxCaptionCertManagement, AX_BOX_OK_CANCEL | ui::kIconQuestion) !=
      ui::kIdOk)
    return AXERR_USER_CANCEL;
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  if (cfg == nullptr) return AXERR_USER_CANCEL;
  // The server must be set before exchange, which contacts the CA for the key policy.
  if (const int rc = AxSetCaServerFromConfig(ctx, *cfg, cfg->CMP_ISWTLSCERT); rc != 0) return rc;
  int rc = exchange(c, run, mode);
  // Runs only with a complete answer from the CA; a failed exchange leaves the stored set
  // untouched.
  if (rc == 0) rc = save_and_confirm(c, *cfg, run);
  // Covers the returns that leave the wait window open, such as a failed load or key generation.
  AxCloseWaitDlg(c);
  return rc;
}

}  // namespace

int AxUpdateCert(AxControl* c, int mode) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return AxReportNoContext(c);
  if (c == nullptr) return AXERR_USER_CANCEL;
  const int rc = update(c, ctx, mode);
  // Written on success too, so a 0 clears the code of an earlier operation.
  c->lastError = rc;
  return rc;
}
