// AxIssueCert: the initial issue and the key recovery with the codes the CA
// gave the user, into a medium the user chooses, under a new password.
#include <cstdio>
#include <cstring>
#include <string>

#include "control/errors.h"
#include "control/issue/cmp_run.h"
#include "control/issue/issue_dialogs.h"
#include "control/issue/issue_texts.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/select/select_texts.h"
#include "control/texts.h"
#include "env/messages.h"
#include "env/result.h"
#include "foundation/text/log.h"
#include "foundation/text/password_rule.h"
#include "plat/secure.h"
#include "services/cmp/cmp_store.h"
#include "storage/media/media_vid.h"

namespace {

constexpr char kTraceName[] = "AxIssueCert ZEZOV";
// The only refusal that counts at rule level 1, as compared in rule_refuses.
constexpr int kRuleTooFewCharacters = 20011;

// The state that each step of one issue reads and extends. Members are destroyed in reverse order,
// so the media record is wiped before the CMP records are freed. The configuration is held by
// reference and must outlive the run.
struct IssueRun {
  IssueRun(AxControl* control, T_CONTEXT* context, const T_CONFIG_COMMON& config, int issueMode)
      : c(control), ctx(context), cfg(config), mode(issueMode), cmp(context), media(context) {}

  AxControl* const c;
  T_CONTEXT* const ctx;
  const T_CONFIG_COMMON& cfg;
  const int mode;
  AxCmpRun cmp;
  AxWipedMedia media;
};

// Copies a text whole or refuses it; nothing is cut. A 20-byte field takes 19 characters and the
// terminator, while a 20-character text returns false and leaves the field as it was. Null is
// stored as an empty text.
template <std::size_t N>
bool copy_field(char (&field)[N], const char* text) {
  const std::size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n >= N) return false;
  std::memcpy(field, text, n);
  field[n] = '\0';
  return true;
}

// The codes a page passed fill the dialog; the user confirms or corrects them.
int ask_codes(IssueRun& r, const char* reference, const char* authCode) {
  AxIssueCodeRun codes;
  codes.mode = r.mode;
  AxIssueCodeConfirm(codes, reference, authCode);
  // Any end code but OK counts as a cancel. The local copy of both codes is wiped by its
  // destructor on either way out.
  if (AxCurrentIssueDialogs().issue_code(codes) != AX_END_OK) return AXERR_USER_CANCEL;
  T_CMP_AUTH_CODES& target = r.cmp.request.codes;
  copy_field(target.referenceNumber, codes.referenceNumber);
  copy_field(target.authCode, codes.authCode);
  return 0;
}

// Copies kind, path, PIN and port out of the chosen node, so the later steps need only the media
// record.
int choose_medium(IssueRun& r) {
  AxMediaChoice choice;
  choice.ctx = r.ctx;
  choice.sourceOffSystemDrive = true;
  choice.promptMode = 0;
  // An OK without a chosen node is treated as a cancel.
  if (AxCurrentIssueDialogs().media_select(choice) != AX_END_OK || choice.chosen == nullptr)
    return AXERR_USER_CANCEL;
  const T_MEDIA_NODE& node = *choice.chosen;
  T_MEDIA_INFO& mi = r.media.mi;
  mi.mediaKind = static_cast<uint16_t>(node.kind);
  mi.pathCategory = node.pathCategory;
  mi.folderScheme = T_SCHEME_NPKI;
  // A path that does not fit ends the issue, since a shortened one would name another place. A
  // null path leaves rootPath empty, as the record starts zeroed.
  if (node.path != nullptr && !copy_field(mi.rootPath, node.path)) return AXERR_INVALID_INPUT;
  // The copy below takes the whole array by the size of the target; the build stops if the two
  // sizes ever differ.
  static_assert(sizeof mi.pin == sizeof node.devicePin);
  std::memcpy(mi.pin, node.devicePin, sizeof mi.pin);
  // The copied bytes need not contain a terminator, so the last one is forced to zero.
  mi.pin[sizeof mi.pin - 1] = '\0';
  mi.devicePort = node.devicePort;
  return 0;
}

// The media whose PIN is taken from the password dialog, and whose password skips the rule check
// in ask_password.
bool device_medium(int kind) {
  return kind == T_MEDIA_SMARTCARD || kind == T_MEDIA_USBTOKEN || kind == T_MEDIA_PKCS11;
}

// Whether the password rule refuses the password: every refusal counts at
// level 2 and above, at level 1 only too few characters, never below.
bool rule_refuses(T_CONTEXT* ctx, const char* password, int level) {
  if (level <= 0) return false;
  if (T_CheckPasswordRule(ctx, password, 1, 1, level) == 0) return false;
  // The last error is the one the rule check just left, so no toolkit call may come between. With
  // a refusal other than 20011, level 1 accepts the password and level 2 refuses it.
  return level >= 2 || T_GetLastError(ctx) == kRuleTooFewCharacters;
}

void show_rule_refusal(AxControl* c, int minLength) {
  char text[sizeof kAxPasswordRuleFailedText + 32] = {};
  std::snprintf(text, sizeof text, kAxPasswordRuleFailedText, 1, 1, minLength);
  AxReport(c, text, kAxCaptionSubscriber, ui::kIconInformation);
}

// Asks until the media record holds a password. The record starts empty, so the dialog runs at
// least once; a continue below ends the loop when a password was kept and asks again when it is
// still empty.
int ask_password(IssueRun& r) {
  const bool policy = r.cfg.SUBJECT_PWD_POLICYOP == 1;
  const int level = r.cfg.SUBJECT_PWD_RANDOMLEVEL;
  const int minimum = r.cfg.SUBJECT_PWD_MINLEN;
  T_MEDIA_INFO& mi = r.media.mi;
  int refused = 0;
  while (mi.password[0] == '\0') {
    // Built anew for each round, so nothing typed earlier carries over, and wiped at the round's
    // end.
    AxNewPasswordRun typed;
    typed.mediaKind = mi.mediaKind;
    if (policy) {
      typed.ruleSwitch = 1;
      typed.ruleLevel = level;
      // A configured minimum outside 8 to 16 becomes 8: 12 stays 12, while 6 and 20 both give 8.
      typed.minLength = minimum >= 8 && minimum <= 16 ? minimum : 8;
    }
    if (AxCurrentIssueDialogs().new_password(typed) != AX_END_OK) return AXERR_USER_CANCEL;
    copy_field(mi.password, typed.password);
    if (device_medium(mi.mediaKind)) {
      // Replaces the PIN that came with the chosen medium.
      copy_field(mi.pin, typed.pin);
      continue;
    }
    if (!policy || !rule_refuses(r.ctx, mi.password, level)) continue;
    show_rule_refusal(r.c, minimum);
    // Besides removing the refused password, this empties the field, which is what makes the loop
    // ask again.
    plat::secure_wipe(mi.password, sizeof mi.password);
    // The first two refusals lead back to the dialog; the third ends the issue with its own code.
    if (++refused == 3) return TI_SetResult(r.ctx, AXERR_PASSWORD_3_FAILURES);
  }
  return 0;
}

// The user may have the CA's encryption certificate validated first, and
// may go on with one that fails.
int check_ca_cert(IssueRun& r) {
  const CSSM_DATA& cert = r.cmp.session.caEncCert;
  // Without a certificate there is nothing to validate, and the issue goes on.
  if (cert.Data == nullptr || cert.Length == 0) return 0;
  const unsigned question = AX_BOX_OK_CANCEL | ui::kIconQuestion | ui::kTaskModal;
  // Declining here skips the validation, not the issue.
  if (AxReport(r.c, kAxAskValidateCaText, kAxCaptionCaValidation, question) != ui::kIdOk) return 0;
  const int rc = AxValidateCaCert(r.c, &cert);
  if (rc == 0) return 0;
  // The code is recorded in the toolkit and the control before the control is asked for its error
  // text.
  TI_SetResult(r.ctx, rc);
  r.c->lastError = rc;
  const char* reason = AxGetErrorContent(r.c);
  const std::string text = std::string(kAxCaInvalidText) + "\n" + (reason != nullptr ? reason : "") +
                           "\n" + kAxContinueIssueText;
  // OK turns the failed validation into 0 and the issue continues; any other answer ends it with
  // the validation's code.
  return AxReport(r.c, text.c_str(), kAxCaptionCaValidation, question) == ui::kIdOk ? 0 : rc;
}

// Goes through AxReport, so the failure branches below need not close the wait window themselves.
void warn(AxControl* c, const char* text) {
  AxReport(c, text, kAxCaptionCertManagement, ui::kIconExclamation);
}

// The exchanges with the CA and the saving of the issued set.
int exchange_and_save(IssueRun& r) {
  AxCmpRun& cmp = r.cmp;
  T_CMP_SESSION& s = cmp.session;
  AxShowWaitDlg(r.c, kAxWaitKeyPolicy);
  // Must come first: the key pair is generated from the session's algorithm and size, and the
  // certificate check reads the session's caEncCert.
  if (T_CmpGetKeyPolicy(r.ctx, &cmp.request, &s) != 0) {
    warn(r.c, AxFailureText(r.ctx, s.caText));
    // The box has already told the user the reason; the caller gets the same code as for a cancel.
    return AXERR_USER_CANCEL;
  }
  AxShowWaitDlg(r.c, kAxWaitKeyPair);
  if (cmp.generate_sign_pair() != 0) {
    warn(r.c, kAxKeyPairFailedText);
    return AXERR_USER_CANCEL;
  }
  AxCloseWaitDlg(r.c);
  // Asked before the request goes out, so a user who stops here has had nothing issued.
  if (const int rc = check_ca_cert(r); rc != 0) return rc;

  const bool issue = r.mode == AX_ISSUE_MODE_ISSUE;
  AxShowWaitDlg(r.c, issue ? kAxWaitIssue : kAxWaitRecovery);
  const int rc = issue ? T_CmpIssueCert(r.ctx, &cmp.request, &s, &cmp.result)
                       : T_CmpKeyRecovery(r.ctx, &cmp.request, &s, &cmp.result);
  if (rc != 0) {
    warn(r.c, AxFailureText(r.ctx, cmp.result.message));
    return AXERR_USER_CANCEL;
  }
  T_MEDIA_INFO& mi = r.media.mi;
  // The folder takes the subject name from the CA's result, so it can only be set after the
  // exchange and must be set before the save.
  copy_field(mi.userFolder, cmp.result.subjectDn);
  // For a WTLS certificate the media record gives up its VID random; otherwise it receives the
  // request's, and a failure there is reported as a memory error before anything is saved.
  if (r.cfg.CMP_ISWTLSCERT != 0)
    TI_ReleaseMediaVidRandom(r.ctx, &mi);
  else if (TI_SetMediaVidRandom(r.ctx, &mi, &cmp.request.vidRandom) != 0)
    return TI_SetResult(r.ctx, T_ERR_MEMORY);

  AxShowWaitDlg(r.c, kAxWaitSaving);
  if (T_SaveIssuedCertAndKeys(r.ctx, &mi, s.signAlgorithm, s.signKeySize, s.kmAlgorithm,
                              s.kmKeySize, 1, &cmp.result) != 0) {
    warn(r.c, T_GetLastErrorMessage(r.ctx));
    return AXERR_USER_CANCEL;
  }
  AxCloseWaitDlg(r.c);
  return 0;
}

// The CA hears that the set arrived; a confirmation that cannot be sent is
// a failure of its own (the set stays stored: the CA has issued it).
int confirm(IssueRun& r) {
  AxCmpRun& cmp = r.cmp;
  // Uses the session, request and result of the exchange, so the run must stay alive until this
  // call is done.
  if (T_CmpSendCertConf(r.ctx, &cmp.session, &cmp.request, &cmp.result) != 0) {
    r.c->lastError = AXERR_CERT_CONF_FAILED;
    warn(r.c, AxGetErrorContent(r.c));
    return AXERR_CERT_CONF_FAILED;
  }
  if (cmp.session.userNotice[0] != '\0')
    AxReport(r.c, cmp.session.userNotice, kAxCaptionSubscriber, ui::kIconInformation);
  return 0;
}

int issue(AxControl* c, T_CONTEXT* ctx, const T_CONFIG_COMMON& cfg, const char* reference,
          const char* authCode, int mode) {
  if (mode != AX_ISSUE_MODE_ISSUE && mode != AX_ISSUE_MODE_RECOVERY) return AXERR_USER_CANCEL;
  // Checked before the first dialog, so a configuration without a usable server fails before the
  // user has typed anything.
  if (const int rc = AxSetCaServerFromConfig(ctx, cfg, cfg.CMP_ISWTLSCERT); rc != 0) return rc;
  IssueRun r(c, ctx, cfg, mode);
  if (const int rc = ask_codes(r, reference, authCode); rc != 0) return rc;
  if (const int rc = choose_medium(r); rc != 0) return rc;
  if (const int rc = ask_password(r); rc != 0) return rc;
  T_CMP_REQUEST& request = r.cmp.request;
  request.kind = static_cast<uint16_t>(mode == AX_ISSUE_MODE_ISSUE ? T_CMP_KIND_ISSUE
                                                                     : T_CMP_KIND_RECOVERY);
  // Tells the client to use the signing pair that exchange_and_save generates into the request.
  request.keySource = T_CMP_KEYS_SIGN_SUPPLIED;
  // Holds the confirmation back until the set is saved; confirm sends it.
  request.deferConfirmation = 1;
  const int rc = exchange_and_save(r);
  // Some error returns leave the wait window open, such as a failed VID random, so it is closed
  // here for all of them.
  AxCloseWaitDlg(c);
  return rc != 0 ? rc : confirm(r);
}

}  // namespace

int AxIssueCert(AxControl* c, const char* ref, const char* auth, int /*reserved*/, int mode) {
  T_CONTEXT* ctx = AxToolkitContext();
  const T_CONFIG_COMMON* cfg = ctx != nullptr ? T_GetConfigInfo(ctx) : nullptr;
  // A missing toolkit context also leaves cfg null, so this one test covers both.
  if (c == nullptr || cfg == nullptr) {
    if (c != nullptr) c->lastError = AXERR_USER_CANCEL;
    return AXERR_USER_CANCEL;
  }
  T_TraceBegin(ctx, __FILE__, __LINE__, kTraceName);
  const int rc = issue(c, ctx, *cfg, ref, auth, mode);
  // The final code replaces whatever the steps stored on the way, in the control and in the
  // toolkit.
  c->lastError = rc;
  TI_SetResult(ctx, rc);
  T_TraceEnd(ctx, __FILE__, __LINE__, kTraceName);
  return rc;
}
