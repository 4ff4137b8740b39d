#include "control/select/certset.h"

#include <cstring>
#include <string>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "control/page/page_state.h"
#include "control/page/page_texts.h"
#include "control/select/dialog_seam.h"
#include "control/select/expiry_notice.h"
#include "control/select/open_plan.h"
#include "control/select/select_texts.h"
#include "control/select/selection.h"
#include "control/texts.h"
#include "env/alloc.h"
#include "env/env.h"
#include "env/messages.h"
#include "env/result.h"
#include "foundation/text/cert_time.h"
#include "foundation/text/dn_utils.h"
#include "foundation/x509/cert_text.h"
#include "plat/clock.h"
#include "plat/secure.h"
#include "storage/config/ca_list.h"
#include "storage/config/config_common.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/storage_path.h"
#include "storage/token/token_handling.h"

namespace {

// PKCS#11 answers to a log-in and the library codes they are shown as.
constexpr int kPinIncorrect = 0xa0;
constexpr int kPinInvalid = 0xa2;
constexpr int kPinLocked = 0xa4;
constexpr int kTokenPinIncorrect = 130007;
constexpr int kTokenPinInvalid = 130008;
constexpr int kTokenPinLocked = 130009;
// The policy choice shows the dialog again after a refused PIN.
constexpr int kPolicyLoginRetries = 3;

// A set with its password wiped when the scope ends.
struct LocalSet {
  T_MEDIA_INFO mi{};
  LocalSet() = default;
  ~LocalSet() { plat::secure_wipe(&mi, sizeof mi); }
  LocalSet(const LocalSet&) = delete;
  LocalSet& operator=(const LocalSet&) = delete;
};

int fail(AxControl* c, int code) {
  c->lastError = code;
  return code;
}

void copy_text(char* out, std::size_t size, const char* text) {
  plat::secure_wipe(out, size);
  if (text != nullptr) std::memcpy(out, text, strnlen(text, size - 1));
}

void notice_expiry(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info) {
  const time_t end = T_TimeTextToTime(ctx, info.validityEnd);
  if (end == -1) return;
  const AxExpiryNotice notice = AxCheckExpiry(static_cast<time_t>(plat::now()), end);
  if (notice.state == AxExpiry::valid) return;
  const std::string text = AxExpiryText(notice, info.validityStart, info.validityEnd);
  AxMessageBox(text.c_str(),
               notice.state == AxExpiry::expired ? kAxCaptionExpired : kAxTitleRenewal,
               ui::kIconInformation);
}

// A signing key whose password is older than the configured age gets a
// notice. The age is the key file's: only sets on file media have one.
void notice_password_age(T_CONTEXT* ctx, const T_MEDIA_INFO& set, int usage) {
  const T_CONFIG_COMMON* config = T_GetConfigInfo(ctx);
  const auto warn = AxGetSelectionServices().warnPasswordAge;
  if (config == nullptr || warn == nullptr || usage != 1) return;
  if (config->SUBJECT_PWD_POLICYOP != 1 || config->SUBJECT_PWD_VALIDDAYS <= 0) return;
  if (set.mediaKind != T_MEDIA_FILE) return;
  LocalSet where;
  where.mi = set;
  std::string dir(T_MEDIA_PATH_SIZE, '\0');
  std::string file(T_MEDIA_PATH_SIZE, '\0');
  if (T_GetFullFileName(ctx, &where.mi, T_ITEM_SIGN_KEY, T_CLASS_OWN, 0, dir.data(), file.data()) !=
      0)
    return;
  dir.resize(std::strlen(dir.c_str()));
  file.resize(std::strlen(file.c_str()));
  const std::string keyFile = dir.empty() || dir.back() == '\\' ? dir + file : dir + "\\" + file;
  warn(ctx, keyFile.c_str(), config->SUBJECT_PWD_VALIDDAYS, config->SUBJECT_PWD_ALARMDAYS);
}

// The dialog loop shared by both choices; 0 with the run filled, or the
// failure code (already the last error).
int run_choice(AxControl* c, AxCertSelectRun& run) {
  for (;;) {
    const int end = AxCurrentDialogs().cert_select(c, run);
    if (end == AX_END_OK) return 0;
    if (end != AX_END_MANAGE) return fail(c, AXERR_CERT_SELECT_CANCEL);
    AxCertManagement(c);
  }
}

// A security token takes the PIN typed in the choice. True when logged in;
// a refused or locked PIN shows the library's message.
bool token_logged_in(T_CONTEXT* ctx, const T_MEDIA_INFO& set, bool policyChoice) {
  const int rc = T_LoginPkcs11Token(ctx, set.pin);
  if (rc == 0) return true;
  if (const int code = AxTokenLoginNotice(rc, policyChoice); code != 0) {
    TI_SetResult(ctx, code);
    AxMessageBox(T_GetLastErrorMessage(ctx), kAxCaptionCertManagement, ui::kIconInformation);
  }
  return false;
}

// Steps after the choice: the signing certificate and its notices. The
// printable record of the certificate is left in *info.
int after_choice(AxControl* c, T_CONTEXT* ctx, T_MEDIA_INFO* out, int usage,
                 T_CERT_TEXT_INFO* info) {
  OwnedData cert(ctx);
  int code = T_ReadMediaItem(ctx, out, T_ITEM_SIGN_CERT, T_CLASS_OWN, &cert.data);
  if (code == 0) code = T_GetCertTextInfo(ctx, &cert.data, info);
  if (code != 0) return fail(c, code);
  notice_expiry(ctx, *info);
  notice_password_age(ctx, *out, usage);
  return 0;
}

// The choice; a security token's log-in refused after it shows the choice
// again as often as loginRetries allows, then ends it with -1.
int select_certset(AxControl* c, int purpose, int usage, T_MEDIA_INFO* out, T_CERT_TEXT_INFO* info,
                   int loginRetries = 0) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) {
    AxReportNoContext(c);
    return AXERR_USER_CANCEL;
  }
  const int opMode = out->mediaKind == T_MEDIA_PKCS11 ? 5 : c->selectionMode;
  for (int attempt = 0;; ++attempt) {
    AxCertSelectRun run;
    run.purpose = purpose;
    run.usage = usage;
    run.opMode = opMode;
    if (const int code = run_choice(c, run); code != 0) return code;
    *out = run.record;
    if (out == &c->current) AxNoteCurrentSet(c, true);
    c->selStoreClass = run.storeClass;
    c->selItemKind = run.itemKind;
    if (out->mediaKind != T_MEDIA_PKCS11 || token_logged_in(ctx, *out, loginRetries > 0)) break;
    if (attempt >= loginRetries) return fail(c, AXERR_USER_CANCEL);
  }
  return after_choice(c, ctx, out, usage, info);
}

// The set of a DN on the hard disk: the first folder of its CA's hard-disk
// medium.
int lookup_set(T_CONTEXT* ctx, const char* dn, int subKind, T_MEDIA_INFO* mi) {
  char* paths = nullptr;
  const int code = T_GetCaMediaPath(ctx, dn, subKind, &paths);
  if (code != 0) return code;
  const std::string all = paths;
  T_Free(ctx, paths);
  const std::string first = all.substr(0, all.find('|'));
  if (first.size() >= sizeof mi->rootPath || std::strlen(dn) >= sizeof mi->userFolder)
    return AXERR_INVALID_INPUT;
  *mi = T_MEDIA_INFO{};
  mi->mediaKind = T_MEDIA_FILE;
  copy_text(mi->rootPath, sizeof mi->rootPath, first.c_str());
  copy_text(mi->userFolder, sizeof mi->userFolder, dn);
  mi->pathCategory = 0;
  int government = 0;
  T_IsGPKIDN(ctx, dn, &government);
  mi->folderScheme = government == 1 ? T_SCHEME_GPKI : T_SCHEME_USER;
  return 0;
}

// The password proves itself by opening the signing key (every protection
// the storage layer knows, the PKCS#12 manner included); the key is wiped at
// once. The opening works on a scratch copy, so that the VID random it may
// hand out never becomes part of a record the control keeps.
int check_password(AxControl* c, T_CONTEXT* ctx, const T_MEDIA_INFO& mi) {
  if (mi.mediaKind == T_MEDIA_PKCS11) return 0;
  // A page that guesses gets ten tries in a row, then none with this set.
  if (AxSetLocked(c, mi.userFolder)) {
    AxMessageBox(kAxSetLockedText, kAxCaptionSubscriber, ui::kIconExclamation);
    return AXERR_SET_LOCKED;
  }
  LocalSet scratch;
  scratch.mi = mi;
  scratch.mi.vidRandom = {};
  OwnedData key(ctx);
  const int code = T_LoadPrivateKey(ctx, &scratch.mi, T_ITEM_SIGN_KEY, T_CLASS_OWN, &key.data);
  TI_ReleaseMediaVidRandom(ctx, &scratch.mi);
  AxCountPasswordCheck(c, mi.userFolder, code);
  if (code != 0)
    AxMessageBox(T_GetLastErrorMessage(ctx), kAxCaptionSubscriber, ui::kIconExclamation);
  return code;
}

struct OpenVariant {
  bool policy;
  int lookupSubKind;
};

int open_certset(AxControl* c, const char* dn, const char* password, int usage,
                 const OpenVariant& variant) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return AxReportNoContext(c);
  LocalSet local;
  const AxSetSource source = AxPlanSource(dn, c->current);
  // Whether the person (or the page, with a password) brought the set into
  // this call, or it is held from an earlier one.
  bool fresh = source == AxSetSource::choose;
  int code = 0;
  switch (source) {
    case AxSetSource::refuse:
      code = AXERR_INVALID_INPUT;
      break;
    case AxSetSource::choose: {
      T_CERT_TEXT_INFO info{};
      const int chosen = variant.policy
                             ? AxSelectCertset_Policy(c, AX_PURPOSE_OPEN, usage, &local.mi, 0)
                             : select_certset(c, AX_PURPOSE_OPEN, usage, &local.mi, &info);
      if (chosen != 0) code = AXERR_USER_CANCEL;
      break;
    }
    case AxSetSource::current:
      local.mi = c->current;
      break;
    case AxSetSource::lookup:
      code = lookup_set(ctx, dn, variant.lookupSubKind, &local.mi);
      break;
  }
  if (code == 0 && password != nullptr && password[0] != '\0') {
    copy_text(local.mi.password, sizeof local.mi.password, password);
    fresh = true;
  }
  if (code == 0 && AxNeedsPasswordPrompt(password, local.mi, source)) {
    AxPasswordRun prompt;
    prompt.mode = AX_PW_CERT;
    const int end = AxCurrentDialogs().password(prompt);
    if (end == AX_END_OK) {
      copy_text(local.mi.password, sizeof local.mi.password, prompt.text);
      fresh = true;
    } else if (end == AX_END_CANCEL) {
      code = AXERR_USER_CANCEL;
    }
  }
  if (code == 0) code = check_password(c, ctx, local.mi);
  if (code != 0) {
    AxClearCurrentSet(c);
    return fail(c, code);
  }
  const bool same = source == AxSetSource::current;
  c->current = local.mi;
  // The held set keeps its standing; a set opened anew ends a series.
  if (!same || fresh) AxNoteCurrentSet(c, fresh);
  c->lastError = 0;
  return 0;
}

int hard_disk_sub_kind() { return T_IsWindowsNT6() == 1 ? 14 : 15; }

}  // namespace

int AxLookupHardDiskSet(T_CONTEXT* ctx, const char* dn, T_MEDIA_INFO* mi) {
  if (dn == nullptr || !AxDnIsSafe(dn)) return AXERR_INVALID_INPUT;
  return lookup_set(ctx, dn, hard_disk_sub_kind(), mi);
}

void AxClearCurrentSet(AxControl* c) {
  plat::secure_wipe(&c->current, sizeof c->current);
  AxNoteCurrentSet(c, false);
}

int AxSelectCertset(AxControl* c, int purpose, int usage, T_MEDIA_INFO* out) {
  T_CERT_TEXT_INFO info{};
  return select_certset(c, purpose, usage, out, &info);
}

int AxTokenLoginNotice(int loginCode, bool policyChoice) {
  switch (loginCode) {
    case kPinIncorrect:
      return kTokenPinIncorrect;
    case kPinInvalid:
      return policyChoice ? kTokenPinInvalid : 0;
    case kPinLocked:
      return kTokenPinLocked;
    default:
      return 0;
  }
}

int AxSelectCertset_Policy(AxControl* c, int purpose, int usage, T_MEDIA_INFO* out, int) {
  T_CERT_TEXT_INFO info{};
  const int code = select_certset(c, purpose, usage, out, &info, kPolicyLoginRetries);
  if (code != 0) return code;
  copy_text(out->serial, sizeof out->serial, info.serialNumber);
  if (out != &c->current) copy_text(c->current.serial, sizeof c->current.serial, info.serialNumber);
  return 0;
}

int AxOpenCertset(AxControl* c, const char* dn, const char* password, int usage) {
  return open_certset(c, dn, password, usage, {false, hard_disk_sub_kind()});
}

int AxOpenCertset_Policy(AxControl* c, const char* dn, const char* password, int usage, int) {
  return open_certset(c, dn, password, usage, {true, 14});
}
