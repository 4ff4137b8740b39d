// The manager's row buttons: each builds the record of the selected row and
// hands it to its operation; the status line shows the outcome.
#include <cstring>
#include <memory>

#include "control/media/cert_manager.h"
#include "control/media/manager_services.h"
#include "control/media/media_ids.h"
#include "control/media/media_texts.h"
#include "control/select/select_texts.h"
#include "env/alloc.h"
#include "plat/secure.h"
#include "ui/ui.h"

namespace {

constexpr int kSubKindSmartCard = 3;

// A record for one operation: wiped, and its token object freed, at the end.
class Record {
 public:
  explicit Record(T_CONTEXT* ctx) : ctx_(ctx) {}
  ~Record() {
    // Freed first, because the wipe also erases the pointer.
    if (rec_.tokenObject.data != nullptr) T_Free(ctx_, rec_.tokenObject.data);
    plat::secure_wipe(&rec_, sizeof rec_);
  }
  // A copy would free the same token data a second time.
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  T_MEDIA_INFO* get() { return &rec_; }

 private:
  T_CONTEXT* ctx_;
  T_MEDIA_INFO rec_{};
};

// The text of a finished operation: its success text, else the message it
// returned. The operations answer -1 both for a cancel, which says
// nothing, and for a failure with its message (a wrong old password, say).
std::string outcome(int rc, const char* done, const char* msg) {
  if (rc == 0) return done;
  // The length is bounded in case the message fills the buffer without a terminator. An operation
  // that wrote nothing leaves the zeroed buffer, so the line stays empty.
  return std::string(msg, strnlen(msg, AX_OP_MESSAGE_SIZE));
}

}  // namespace

void AxCertManager::pressButton(int id) {
  // Cleared first so that a step that writes no text, such as view() with a valid row, does not
  // leave the last outcome showing.
  status_.clear();
  switch (id) {
    case IDC_MGR_COPY:
      copy();
      break;
    case IDC_MGR_PASSWORD:
      changePassword();
      break;
    case IDC_MGR_DELETE:
      remove();
      break;
    case IDC_MGR_CONVERT:
      convert();
      break;
    case IDC_MGR_VIEW:
      view();
      break;
    case IDC_MGR_ROOT_CHECK:
      rootCheck();
      break;
    default:
      break;
  }
}

void AxCertManager::copy() {
  Record rec(ctx_);
  if (AxGetSelectedCertRecord(this, rec.get()) != 0) {
    status_ = kAxNoCertSelectedText;
    return;
  }
  char msg[AX_OP_MESSAGE_SIZE] = {};
  const int rc = AxGetManagerServices().copyCertset(ctx_, rec.get(), usage_, storeClass_, msg);
  // No refresh follows, so the rows and the selection stay, unlike after a successful remove() or
  // convert().
  status_ = outcome(rc, kAxCopyDoneText, msg);
}

void AxCertManager::changePassword() {
  Record rec(ctx_);
  if (AxGetSelectedCertRecord(this, rec.get()) != 0) {
    status_ = kAxNoCertSelectedText;
    return;
  }
  char msg[AX_OP_MESSAGE_SIZE] = {};
  const int keyItem = usage_ == 3 ? T_ITEM_SIGN_KEY : T_ITEM_KM_KEY;
  const int rc =
      AxGetManagerServices().changeCertPassword(ctx_, rec.get(), keyItem, storeClass_, msg);
  status_ = outcome(rc, kAxPasswordDoneText, msg);
}

void AxCertManager::remove() {
  if (selected_ < 0) {
    status_ = kAxNoCertSelectedText;
    return;
  }
  if (subKind_ == kSubKindSmartCard) status_ = kAxDeletingText;
  Record rec(ctx_);
  if (AxGetSelectedCertRecord(this, rec.get()) != 0) {
    status_ = kAxNoCertSelectedText;
    return;
  }
  char msg[AX_OP_MESSAGE_SIZE] = {};
  const int rc = AxGetManagerServices().deleteCert(ctx_, rec.get(), usage_, storeClass_, 1, msg);
  // The refresh comes before the outcome is stored, because filling the list can write its own
  // text to the status line, as for a refused card. It also drops the selection.
  if (rc == 0) AxRefreshCertList(this);
  status_ = outcome(rc, kAxDeleteDoneText, msg);
  chosenByClick_ = false;
}

void AxCertManager::convert() {
  Record rec(ctx_);
  // Conversion also runs without a row: chosen is 0 unless a click or a tab change set the flag,
  // and an empty record then goes along.
  int chosen = chosenByClick_ ? 1 : 0;
  // A lookup can fail after part of the record was filled, so the record is zeroed again before it
  // is passed as not chosen.
  if (chosen != 0 && AxGetSelectedCertRecord(this, rec.get()) != 0) {
    *rec.get() = T_MEDIA_INFO{};
    chosen = 0;
  }
  char msg[AX_OP_MESSAGE_SIZE] = {};
  const int rc =
      AxGetManagerServices().convertCertset(ctx_, rec.get(), usage_, storeClass_, chosen, msg);
  if (rc == 0) AxRefreshCertList(this);
  status_ = outcome(rc, kAxConvertDoneText, msg);
  chosenByClick_ = false;
}

void AxCertManager::view() {
  Record rec(ctx_);
  if (AxGetSelectedCertRecord(this, rec.get()) != 0) {
    status_ = kAxNoCertSelectedText;
    return;
  }
  {
    // The window lives for this block alone, so it is destroyed once viewAndVerify() has returned.
    const std::unique_ptr<ui::WaitWindow> wait = ui::current().open_wait_window(kAxVerifyWaitText);
    AxGetManagerServices().viewAndVerify(ctx_, rec.get(), usage_, storeClass_);
  }
  chosenByClick_ = false;
}

void AxCertManager::rootCheck() {
  const AxManagerServices& s = AxGetManagerServices();
  const bool inStore = s.rootCertInStore(ctx_);
  // With the root certificate in the store the check works on a row, so one must have been chosen;
  // without it checkRootCa() runs and needs none.
  if (inStore && !chosenByClick_) {
    status_ = kAxNoCertSelectedText;
    return;
  }
  // Used up here: the next check of a row needs a new click or tab change.
  chosenByClick_ = false;
  if (!inStore) {
    s.checkRootCa(ctx_);
  } else {
    Record rec(ctx_);
    if (AxGetSelectedCertRecord(this, rec.get()) != 0) return;
    s.checkRootCaFile(ctx_, rec.get());
  }
  AxRefreshCertList(this);
}
