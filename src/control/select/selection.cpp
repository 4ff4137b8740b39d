/*
 * Carries one certificate choice from the list of media to a filled record. The constructor
 * derives the store class and item kind from the run, start() loads the media, list() opens a
 * medium and builds rows from its certificates, and confirm(), view() and verify() turn a row
 * index back into a record through row_record(). start() has to come before list(), which finds no
 * medium while media_ is null. Opening, listing and naming go through a replaceable services
 * object that the selections of the process share.
 */
#include "control/select/selection.h"

#include <cstring>

#include "control/certset_ops/certset_ops.h"
#include "control/errors.h"
#include "control/media/medium_access.h"
#include "control/media/removable_drives.h"
#include "control/message_box.h"
#include "control/select/dialog_ids.h"
#include "control/select/row_names.h"
#include "control/select/select_texts.h"
#include "control/texts.h"
#include "control/verify/cert_verify.h"
#include "control/verify/view_verify.h"
#include "env/messages.h"
#include "env/result.h"
#include "plat/clock.h"
#include "plat/file.h"
#include "plat/secure.h"
#include "plat/system.h"
#include "storage/card/sc_library.h"
#include "storage/config/ca_list.h"
#include "storage/config/config_common.h"
#include "storage/config/toolkit_start.h"
#include "storage/media/cert_list.h"
#include "storage/media/cert_node.h"

namespace {

inline constexpr int kCardPinRefused = 40019;
inline constexpr int kSubKindRemovable = 1;

// Device media are opened (the security token with its driver choice); a
// removable disk is the drive the user picks, which becomes its port.
int open_for_choice(T_CONTEXT* ctx, T_MEDIA_NODE* medium) {
  if (const int rc = AxOpenMedia(ctx, medium, 0); rc != 0) return rc;
  // Only a removable disk goes on to ask for a drive. A drive choice that fails counts as a failed
  // open, so list() shows no rows.
  if (medium->subKind != kSubKindRemovable) return 0;
  int letter = 0;
  if (AxSelectRemovableDrive(1, nullptr, nullptr, &letter) != 0) return -1;
  medium->devicePort = letter;
  return 0;
}

// The certificates of the chosen medium from the storage layer: the
// accredited lists, then the government lists of both classes. Own
// certificates are listed only with a readable key beside them.
int storage_list(T_CONTEXT* ctx, int storeClass, int itemKind, T_MEDIA_NODE* medium,
                 T_CERT_NODE** out) {
  T_CA_INFO* cas = T_GetCaList(ctx);
  if (cas == nullptr) return -1;
  const int keyCheck = storeClass == T_CLASS_OWN ? 1 : 0;
  // Clears what an earlier listing left on the medium before the calls below fill it again.
  T_FreeMediaCertLists(ctx, medium, itemKind);
  T_MEDIA_NODE* built = nullptr;
  int rc = T_GetCertList(ctx, storeClass, itemKind, cas, medium, keyCheck, 0, &built);
  for (int gpkiClass : {1, 2}) {
    if (rc != 0) break;
    rc = T_GetGpkiCertList(ctx, gpkiClass, storeClass, itemKind, cas, medium, keyCheck, 0, &built);
  }
  // The result is read from the lists on the medium itself; the media list built on the side is
  // freed even when a call failed.
  T_FreeMediaList(ctx->certMgrCtx, built);
  T_CERT_NODE*& list = itemKind == T_ITEM_SIGN_CERT ? medium->signCertList : medium->kmCertList;
  // The nodes may name the copies of the medium freed above.
  for (T_CERT_NODE* n = list; n != nullptr; n = n->next) n->medium = medium;
  *out = list;
  // Detaching the list hands its nodes to the caller. Left on the medium, they would be freed by
  // the next T_FreeMediaCertLists while the session still owns them through certs_. This also
  // happens with a non-zero rc, and the session then frees them at its next listing or its end.
  list = nullptr;
  return rc;
}

AxSelectionServices services = AxDefaultSelectionServices();

const char* operation_title(int mode) {
  switch (mode) {
    case 1:
      return kAxTitleRenewal;
    case 2:
      return kAxTitleSuspension;
    case 3:
      return kAxTitleRevocation;
    case 4:
      return kAxTitleKeyUpdate;
    default:
      return nullptr;
  }
}

bool sorted_at_listing(const AxMediumButton& b, bool atStart) {
  return atStart || b.buttonId == IDC_MEDIA_HARDDISK || b.buttonId == IDC_MEDIA_REMOVABLE;
}

// A smart card whose PIN check fails lists nothing, with the card's message.
bool card_ready(T_CONTEXT* ctx, const T_MEDIA_NODE& medium) {
  if (T_VerifySmartCardPin(ctx, medium.devicePin) == 0) return true;
  TI_SetResult(ctx, kCardPinRefused);
  AxMessageBox(T_GetLastErrorMessage(ctx), kAxCaptionCertManagement, ui::kIconExclamation);
  return false;
}

}  // namespace

AxSelectionServices AxDefaultSelectionServices() {
  AxSelectionServices s;
  s.openMedium = open_for_choice;
  s.listCerts = storage_list;
  s.naming = AxTableRowNaming();
  s.warnPasswordAge = AxWarnPasswordAge;
  return s;
}

// Takes effect for the whole process. list() reads the services at each call, so a running
// selection uses the new ones from its next listing on.
void AxSetSelectionServices(const AxSelectionServices& s) { services = s; }
const AxSelectionServices& AxGetSelectionServices() { return services; }

AxSelection::AxSelection(T_CONTEXT* ctx, AxCertSelectRun& run) : ctx_(ctx), run_(run) {
  ascending_.fill(false);
  // Both values are written into the caller's run. AX_PURPOSE_USE gets signing certificates
  // whatever the usage; for another purpose usage 1 gives T_ITEM_SIGN_CERT and usage 2 gives
  // T_ITEM_KM_CERT.
  run_.storeClass = run_.purpose == AX_PURPOSE_NO_PASSWORD ? T_CLASS_ANY : T_CLASS_OWN;
  run_.itemKind =
      run_.purpose == AX_PURPOSE_USE || run_.usage == 1 ? T_ITEM_SIGN_CERT : T_ITEM_KM_CERT;
}

// The rows go first, so that none outlives the nodes it was built from; list() keeps the same
// order.
AxSelection::~AxSelection() {
  rows_.clear();
  if (certs_ != nullptr) T_FreeCertList(ctx_ != nullptr ? ctx_->certMgrCtx : nullptr, certs_);
  plat::remove_file(plat::system_dir() + "\\" + AX_TEMP_CERT_FILE);
}

std::string AxSelection::title() const {
  const char* operation = operation_title(run_.opMode);
  if (operation == nullptr) return kAxSelectTitle;
  return std::string(kAxSelectTitle) + " [" + operation + "]";
}

// The reload comes before the configuration is read, so the default medium follows the reloaded
// values. Without a context or configuration the first button is returned, and the dialog still
// has something to list.
const AxMediumButton& AxSelection::start() {
  if (ctx_ != nullptr) media_ = T_ReloadConfig(ctx_);
  T_CONFIG_COMMON* config = ctx_ != nullptr ? T_GetConfigInfo(ctx_) : nullptr;
  if (config == nullptr) return AxMediumButtons()[0];
  return AxDefaultMedium(config);
}

void AxSelection::list(const AxMediumButton& button, bool atStart) {
  rows_.clear();
  if (certs_ != nullptr) T_FreeCertList(ctx_ != nullptr ? ctx_->certMgrCtx : nullptr, certs_);
  certs_ = nullptr;
  // Set before the early returns below, so the password field follows the pressed button even when
  // nothing can be listed. chosen_ may stay set after a failed open, but the empty rows_ then
  // makes each row index invalid.
  button_ = &button;
  chosen_ =
      media_ != nullptr ? T_FindMediaNode(ctx_, nullptr, 0, button.subKind, 2, media_) : nullptr;
  if (chosen_ == nullptr || services.listCerts == nullptr) return;
  if (services.openMedium != nullptr && services.openMedium(ctx_, chosen_) != 0) return;
  // Runs after the open because it checks the PIN held in the opened medium's node.
  if (button.buttonId == IDC_MEDIA_SMARTCARD && !card_ready(ctx_, *chosen_)) return;
  if (services.listCerts(ctx_, run_.storeClass, run_.itemKind, chosen_, &certs_) != 0) return;
  rows_ = AxBuildCertRows(ctx_, certs_, run_.storeClass,
                          AxLocalTimeText(static_cast<time_t>(plat::now())), services.naming);
  // Other media keep the order of the storage lists until a header is clicked. This sort leaves
  // ascending_ alone.
  if (sorted_at_listing(button, atStart)) AxSortRowsBySubject(ctx_, rows_);
}

bool AxSelection::passwordEnabled() const {
  return button_ == nullptr || button_->buttonId != IDC_MEDIA_MSCSP;
}

std::size_t AxSelection::passwordLimit() const {
  return button_ != nullptr && button_->buttonId == IDC_MEDIA_CRYPTOKI ? AX_PIN_MAX
                                                                       : AX_PASSWORD_MAX;
}

int AxSelection::passwordLabel() const {
  return button_ != nullptr && button_->buttonId == IDC_MEDIA_CRYPTOKI ? IDC_TOKEN_PASSWORD_LABEL
                                                                       : IDC_PASSWORD_LABEL;
}

bool AxSelection::sort(int column) {
  if (column < 0 || column >= AX_CERT_COLUMNS || column == AX_COL_PATH) return false;
  // The flags start false, so the first click on a column passes true and the second false. They
  // are kept when another medium is listed.
  ascending_[column] = !ascending_[column];
  AxSortRows(ctx_, rows_, column, ascending_[column]);
  return true;
}

// *storeClass starts as the class of the run, and AxRowToRecord may replace it with the row's own.
// A null password leaves the password fields untouched.
bool AxSelection::row_record(int row, const char* password, T_MEDIA_INFO* record,
                             int* storeClass) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || chosen_ == nullptr) return false;
  *storeClass = run_.storeClass;
  if (AxRowToRecord(ctx_, rows_[static_cast<std::size_t>(row)], *chosen_, record, storeClass) != 0)
    return false;
  if (password != nullptr) {
    // strncpy adds no terminator to a text that fills the space, so this counts on a last byte
    // that is already zero; the callers start from a zeroed record.
    std::strncpy(record->password, password, sizeof record->password - 1);
    // On a security token the typed password is also the PIN, cut to the smaller of the two fields
    // if need be.
    if (record->mediaKind == T_MEDIA_PKCS11)
      std::strncpy(record->pin, password, sizeof record->pin - 1);
  }
  return true;
}

// Checks the row before the password, so with neither given the user is told about the missing
// selection. The run is written only once everything has succeeded; after a warning it is
// unchanged and the dialog can try again.
std::string AxSelection::confirm(int row, const char* password) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || chosen_ == nullptr)
    return kAxNoCertSelectedText;
  const bool needsPassword = passwordEnabled() && passwordShown();
  if (needsPassword && (password == nullptr || password[0] == '\0'))
    return kAxEnterCertPasswordText;
  T_MEDIA_INFO record{};
  // Wipes the local copy on each way out. The copy in run_.record keeps the password, since the
  // caller needs it to open the set.
  const plat::WipeOnExit wipe(&record, sizeof record);
  int storeClass = run_.storeClass;
  if (!row_record(row, password, &record, &storeClass)) return kAxNoCertSelectedText;
  run_.record = record;
  run_.storeClass = storeClass;
  return {};
}

void AxSelection::view(int row) {
  T_MEDIA_INFO record{};
  const plat::WipeOnExit wipe(&record, sizeof record);
  int storeClass = 0;
  if (!row_record(row, nullptr, &record, &storeClass)) {
    AxMessageBox(kAxNoCertSelectedText, kAxCaptionCertManagement, ui::kIconExclamation);
    return;
  }
  AxViewAndVerifyCert(ctx_, &record, run_.itemKind, storeClass);
}

// Unlike confirm(), this does not insist on a typed password: an empty one is passed on, and the
// outcome is left to AxVerifyCert. The run's record and store class stay as they are.
void AxSelection::verify(int row, const char* password) {
  T_MEDIA_INFO record{};
  const plat::WipeOnExit wipe(&record, sizeof record);
  int storeClass = 0;
  if (!row_record(row, password, &record, &storeClass)) {
    AxMessageBox(kAxNoCertSelectedText, kAxCaptionCertManagement, ui::kIconExclamation);
    return;
  }
  if (AxVerifyCert(ctx_, nullptr, &record, run_.itemKind, storeClass) == 0) {
    AxMessageBox(kAxVerifyOkText, kAxCaptionCertManagement, ui::kIconInformation);
    return;
  }
  // Falls back to the general failure text when there is no context or the toolkit has no message
  // to give.
  const char* message = ctx_ != nullptr ? T_GetLastErrorMessage(ctx_) : nullptr;
  AxMessageBox(message != nullptr && message[0] != '\0' ? message : kAxVerifyFailedText,
               kAxCaptionCertManagement, ui::kIconExclamation);
}
