// Deleting a set. Own certificates go only after their owner proved the
// set is theirs; the items go together or not at all, and a failure is
// reported, so a set that stayed on the medium is never reported gone.
#include <memory>

#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/certset_texts.h"
#include "control/certset_ops/op_common.h"
#include "control/media/media_texts.h"
#include "control/message_box.h"
#include "control/owned_data.h"
#include "control/select/dialog_seam.h"
#include "control/texts.h"
#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/ca_list.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/set_change.h"
#include "storage/token/token_deletes.h"
#include "storage/token/token_handling.h"
#include "ui/ui.h"

namespace {

using certset_ops::copy_field;

constexpr int kPinIncorrect = 160;
constexpr int kPinLocked = 164;
constexpr int kTokenLocked = 130009;

void notice(const char* text) {
  AxMessageBox(text, kAxCaptionCertManagement, ui::kIconInformation);
}

// The PIN, then the log-in and the removal of the subject's token objects.
int delete_on_token(T_CONTEXT* ctx, T_MEDIA_INFO* rec) {
  AxPasswordRun prompt;
  prompt.mode = AX_PW_TOKEN;
  prompt.port = rec->devicePort;
  const int end = AxCurrentDialogs().password(prompt);
  if (end == AX_END_CANCEL) return -1;
  if (end == AX_END_OK && !copy_field(rec->pin, prompt.text)) return -1;
  const int login = T_LoginPkcs11Token(ctx, rec->pin);
  if (login != 0) {
    if (login == kPinIncorrect) {
      notice(kAxWrongTokenPinText);
    } else if (login == kPinLocked) {
      TI_SetResult(ctx, kTokenLocked);
      notice(T_GetLastErrorMessage(ctx));
    }
    return -1;
  }
  // Public keys are found through the certificates and keys: they go first.
  int rc = T_DeletePkcs11PublicKey(ctx, rec->userFolder);
  if (rc == 0) rc = T_DeletePkcs11Cert(ctx, rec->userFolder, rec->pin);
  if (rc == 0) rc = T_DeletePkcs11PrivateKey(ctx, rec->userFolder);
  if (rc == 0) rc = T_DeletePkcs11DataObjects(ctx);
  return rc;
}

// The password proves ownership by opening the signing key.
int prove_by_password(T_CONTEXT* ctx, T_MEDIA_INFO* rec) {
  if (rec->password[0] == '\0') {
    AxPasswordRun prompt;
    prompt.mode = AX_PW_CERT;
    const int end = AxCurrentDialogs().password(prompt);
    if (end == AX_END_CANCEL) return -1;
    if (end == AX_END_OK && !copy_field(rec->password, prompt.text)) return -1;
  }
  OwnedData key(ctx);
  return T_LoadPrivateKey(ctx, rec, T_ITEM_SIGN_KEY, T_CLASS_OWN, &key.data);
}

// Removes the items that the set holds, all in one change of the set: a
// removal the medium refuses leaves every item, and no key is shredded
// before all of them have left the set. With onlyPresent, items the set
// lacks are passed over; otherwise each must be there to go.
int delete_items(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int storeClass, std::initializer_list<int> items,
                 bool onlyPresent) {
  tk::media::SetChange change(ctx, rec, storeClass);
  if (const int rc = change.status(); rc != 0) return rc;
  for (const int item : items) {
    if (onlyPresent) {
      OwnedData probe(ctx);
      if (change.read(item, &probe.data) != 0) continue;
    }
    if (const int rc = change.remove(item); rc != 0) return rc;
  }
  return change.commit();
}

int delete_own(T_CONTEXT* ctx, T_MEDIA_INFO* rec) {
  if (rec->mediaKind == T_MEDIA_PKCS11) return delete_on_token(ctx, rec);
  if (const int rc = prove_by_password(ctx, rec); rc != 0) return rc;
  // A set may lack its key-management half: a missing item is no failure.
  return delete_items(ctx, rec, T_CLASS_OWN,
                      {T_ITEM_SIGN_KEY, T_ITEM_SIGN_CERT, T_ITEM_KM_KEY, T_ITEM_KM_CERT}, true);
}

int delete_by_class(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int storeClass) {
  if (storeClass == T_CLASS_OWN) return delete_own(ctx, rec);
  if (storeClass == T_CLASS_ROOT) return delete_items(ctx, rec, storeClass, {T_ITEM_SIGN_CERT}, false);
  return delete_items(ctx, rec, storeClass,
                      {T_ITEM_SIGN_CERT, T_ITEM_SIGN_KEY, T_ITEM_KM_CERT, T_ITEM_KM_KEY}, false);
}

}  // namespace

int AxDeleteCert(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int, int storeClass, int confirm, char* msg) {
  if (ctx == nullptr || rec == nullptr || msg == nullptr) return -1;
  if (confirm == 1) {
    const char* question = storeClass == T_CLASS_OWN ? kAxDeleteOwnQuestion : kAxDeleteOtherQuestion;
    if (AxMessageBox(question, kAxCaptionCertManagement, ui::kOkCancel | ui::kIconInformation) !=
        ui::kIdOk)
      return -1;
  }
  if (storeClass != T_CLASS_ROOT) certset_ops::clear_file_name_unless_government(ctx, rec);
  int rc = 0;
  {
    const std::unique_ptr<ui::WaitWindow> wait = ui::current().open_wait_window(kAxDeleteWaitText);
    rc = delete_by_class(ctx, rec, storeClass);
  }
  certset_ops::set_library_message(ctx, msg);
  TI_ReleaseMediaVidRandom(ctx, rec);
  return rc;
}
