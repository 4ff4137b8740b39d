// Copying a set to a medium the user chooses (backup and restore).
#include <cctype>
#include <cstring>
#include <memory>

#include "control/certset_ops/certset_dialogs.h"
#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/certset_texts.h"
#include "control/certset_ops/op_common.h"
#include "control/certset_ops/target_medium.h"
#include "control/errors.h"
#include "control/media/media_texts.h"
#include "control/media/removable_drives.h"
#include "control/message_box.h"
#include "control/owned_data.h"
#include "control/select/dialog_seam.h"
#include "control/texts.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "foundation/x509/cert_fields.h"
#include "plat/system.h"
#include "storage/config/config_common.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"

namespace {

using certset_ops::cancelled;
using certset_ops::copy_field;
using certset_ops::set_message;


// Compares the first letters only, without regard to case: a root path starting with "c" is on the
// system drive when the system directory starts with "C". With either path empty the source counts
// as off that drive.
bool off_system_drive(const T_MEDIA_INFO& src) {
  const std::string system = plat::system_dir();
  if (system.empty() || src.rootPath[0] == '\0') return true;
  return std::toupper(static_cast<unsigned char>(src.rootPath[0])) !=
         std::toupper(static_cast<unsigned char>(system[0]));
}

// The source's password when it holds none: asked until a non-empty OK.
int ask_password(T_MEDIA_INFO* src) {
  while (src->password[0] == '\0') {
    AxPasswordRun prompt;
    prompt.mode = AX_PW_CERT;
    const int end = AxCurrentDialogs().password(prompt);
    if (end == AX_END_CANCEL) return -1;
    if (end != AX_END_OK) return 0;
    if (!copy_field(src->password, prompt.text)) return -1;
  }
  return 0;
}

// Only a removable target asks for a drive; for a hard disk the letter stays 0. The folder name
// decides whether the government layout is asked for, and the source's file name is passed on, so
// both must be settled before this call.
int disk_target(T_CONTEXT* ctx, const T_MEDIA_INFO& src, int subKind, T_MEDIA_INFO* target,
                char* msg) {
  char drive = 0;
  if (subKind == AX_SUBKIND_REMOVABLE) {
    if (const int rc = AxChooseTargetDrive(ctx, &drive, msg); rc != 0) return rc;
  }
  int government = 0;
  T_IsGPKIDN(ctx, src.userFolder, &government);
  const int rc =
      AxDiskTarget(ctx, src.userFolder, subKind, drive, government == 1, src.fileName, target);
  if (rc != 0) return TI_SetResult(ctx, rc);
  return 0;
}

int build_target(T_CONTEXT* ctx, const T_MEDIA_INFO& src, const AxMediaChoice& choice,
                 T_MEDIA_INFO* target, char* msg) {
  int rc = 0;
  switch (choice.chosenSubKind) {
    case AX_SUBKIND_REMOVABLE:
    case AX_SUBKIND_HARDDISK:
      rc = disk_target(ctx, src, choice.chosenSubKind, target, msg);
      break;
    case AX_SUBKIND_SMARTCARD:
    case AX_SUBKIND_CSP:
    case AX_SUBKIND_USBTOKEN:
    case AX_SUBKIND_TOKEN:
      rc = AxDeviceTarget(ctx, choice.chosen, AxDeviceNotReadyCode(choice.chosenSubKind), target);
      // -1 from the device step is the user's cancel and gets the cancel text; other failures are
      // passed through TI_SetResult.
      if (rc == -1) return cancelled(msg);
      if (rc != 0) return TI_SetResult(ctx, rc);
      break;
    default:
      return 0;
  }
  if (rc != 0) return rc;
  // Comes after the medium is chosen, so that the copy carries the source's folder name and
  // password whatever the steps above left in those fields.
  std::memcpy(target->userFolder, src.userFolder, sizeof target->userFolder);
  std::memcpy(target->password, src.password, sizeof target->password);
  return 0;
}

// Asks before a set of the same subject is replaced; false when declined.
bool may_replace(T_CONTEXT* ctx, T_MEDIA_INFO* target, int item, int storeClass) {
  OwnedData there(ctx);
  // A certificate that cannot be read, or whose subject cannot be, raises no question and the copy
  // goes on, as it does for a different subject.
  if (T_ReadMediaItem(ctx, target, item, storeClass, &there.data) != 0) return true;
  char* subject = nullptr;
  if (T_GetCertSubjectDN(ctx, &there.data, &subject) != 0) return true;
  const bool same = T_StrICmp(subject, target->userFolder) == 0;
  T_Free(ctx, subject);
  if (!same) return true;
  return AxMessageBox(kAxReplaceQuestion, kAxCaptionCertManagement,
                      ui::kOkCancel | ui::kIconQuestion) == ui::kIdOk;
}

// The signing set has to arrive: its failure ends the copy before the key-management set is tried.
// The wait window lives until the function returns, so it covers both copies.
int copy_sets(T_CONTEXT* ctx, T_MEDIA_INFO* src, T_MEDIA_INFO* target, int storeClass) {
  const std::unique_ptr<ui::WaitWindow> wait = ui::current().open_wait_window(kAxCopyWaitText);
  if (const int rc = T_CopyCertToMedia(ctx, src, target, T_ITEM_SIGN_CERT, storeClass); rc != 0)
    return rc;
  const int km = T_CopyCertToMedia(ctx, src, target, T_ITEM_KM_CERT, storeClass);
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // A failed key-management copy counts only when the configuration is there and
  // PKCS_ENC_SIGNCERTOP is 0. With the option at 1, or without a configuration, the result is 0,
  // and setting it below replaces the code the failed copy left in the context.
  if (km != 0 && cfg != nullptr && cfg->PKCS_ENC_SIGNCERTOP == 0) return km;
  return TI_SetResult(ctx, 0);
}

// Every question that can end in a cancel is put before copy_sets writes anything, so a cancel
// leaves the target medium as it was.
int copy_certset(T_CONTEXT* ctx, T_MEDIA_INFO* src, int item, int storeClass, char* msg) {
  AxMediaChoice choice;
  choice.ctx = ctx;
  choice.sourceKind = src->mediaKind;
  choice.sourceOffSystemDrive = off_system_drive(*src);
  choice.promptMode = 1;
  if (AxCurrentCertsetDialogs().media_select(choice) != AX_END_OK) return cancelled(msg);
  // The password has to be in the source record by now, because build_target copies it into the
  // target.
  if (ask_password(src) != 0) return cancelled(msg);
  // Has to precede build_target, which hands the file name on to the disk target.
  certset_ops::clear_file_name_unless_government(ctx, src);
  certset_ops::WipedRecord target;
  if (const int rc = build_target(ctx, *src, choice, &target.mi, msg); rc != 0) return rc;
  if (!may_replace(ctx, &target.mi, item, storeClass)) return cancelled(msg);
  const int rc = copy_sets(ctx, src, &target.mi, storeClass);
  TI_ReleaseMediaVidRandom(ctx, &target.mi);  // the copy's R, whatever the outcome
  return rc;
}

}  // namespace

// Null arguments return before msg is touched; every later path releases the source's R.
int AxCopyCertset(T_CONTEXT* ctx, T_MEDIA_INFO* src, int item, int storeClass, char* msg) {
  if (ctx == nullptr || src == nullptr) return -1;
  const int rc = copy_certset(ctx, src, item, storeClass, msg);
  // The library's text is fetched only for library codes. A cancel (-1) already has its text in
  // msg, and codes from AXERR_CUSTOM upwards are the control's own, so neither is overwritten.
  if (rc != 0 && rc != -1 && T_GetLastError(ctx) < AXERR_CUSTOM)
    certset_ops::set_library_message(ctx, msg);
  TI_ReleaseMediaVidRandom(ctx, src);
  return rc;
}
