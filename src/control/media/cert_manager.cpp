/*
 * Holds the certificate manager's state and carries it through each user step. A step settles the
 * medium, tab, usage or CA filter, AxFillCertList() rebuilds the rows from them, and the step or
 * its caller then sorts, selects and sets the buttons. start() has to run first, because it
 * fetches the media and CA lists that the later steps search. The selection is an index into
 * rows_, so code that refills or reorders the rows has to see that it is set anew.
 */
#include "control/media/cert_manager.h"

#include <algorithm>
#include <cstring>

#include "control/media/media_texts.h"
#include "control/media/manager_services.h"
#include "control/message_box.h"
#include "control/select/default_medium.h"
#include "control/select/dialog_ids.h"
#include "control/select/selection.h"
#include "control/texts.h"
#include "plat/file.h"
#include "plat/system.h"
#include "storage/config/toolkit_start.h"
#include "storage/media/cert_list.h"
#include "storage/media/cert_node.h"

namespace {

// Tabs 3 and 4 both read the root class; they differ in the root check button, which changeTab()
// shows on tab 3 alone.
constexpr int kClassOfTab[AX_MANAGER_TABS] = {T_CLASS_OWN, T_CLASS_OTHER, T_CLASS_CA, T_CLASS_ROOT,
                                              T_CLASS_ROOT};
constexpr int kUsageSign = 3;
constexpr int kUsageKeyManagement = 4;
constexpr int kSubKindRemovable = 1;
constexpr int kSubKindHardDisk = 14;
constexpr int kSubKindToken = 6;

constexpr AxListColumn kOwnColumns[] = {
    {kAxColumnKind, 90, AX_COL_KIND},       {kAxColumnSubject, 100, AX_COL_SUBJECT},
    {kAxColumnIssuer, 85, AX_COL_ISSUER},   {kAxColumnExpiry, 130, AX_COL_EXPIRY},
    {kAxColumnPath, 0, AX_COL_PATH},
};
// Without the kind column the numbers shift by one: column 1 is the subject in the own layout but
// the issuer here, and column 2 is the expiry instead of the issuer.
constexpr AxListColumn kOtherColumns[] = {
    {kAxColumnSubject, 140, AX_COL_SUBJECT},
    {kAxColumnIssuer, 130, AX_COL_ISSUER},
    {kAxColumnExpiry, 130, AX_COL_EXPIRY},
    {kAxColumnPath, 0, AX_COL_PATH},
};

bool ca_tab(int tab) { return tab >= 2; }

const std::string& field_text(const AxCertRow& row, int field) {
  switch (field) {
    case AX_COL_KIND:
      return row.kind;
    case AX_COL_SUBJECT:
      return row.subject;
    case AX_COL_ISSUER:
      return row.issuer;
    case AX_COL_EXPIRY:
      return row.expiry;
    default:
      return row.path;
  }
}

// Rows compare by their shown texts; the expiry column as times.
void sort_rows(T_CONTEXT* ctx, std::vector<AxCertRow>& rows, int field, bool ascending) {
  if (field != AX_COL_PATH) {
    AxSortRows(ctx, rows, field, ascending);
    return;
  }
  // Only the first AX_SORT_PREFIX bytes count, and rows equal in them keep their earlier order.
  // The comparison is strict in both directions, as std::stable_sort requires; a >= for descending
  // would break that.
  std::stable_sort(rows.begin(), rows.end(), [&](const AxCertRow& a, const AxCertRow& b) {
    const int order = std::strncmp(a.path.c_str(), b.path.c_str(), AX_SORT_PREFIX);
    return ascending ? order < 0 : order > 0;
  });
}

std::string ca_entry(const T_CA_INFO& ca) {
  return std::string(ca.caName != nullptr ? ca.caName : "") +
         (ca.isPublic == 1 ? kAxCaPublicSuffix : kAxCaPrivateSuffix);
}

}  // namespace

AxCertManager::AxCertManager(T_CONTEXT* ctx) : ctx_(ctx) {}

AxCertManager::~AxCertManager() { AxClearTempCert(this); }

bool AxCertManager::start() {
  if (ctx_ == nullptr) {
    AxMessageBox(kAxNotInitializedText, kAxCaptionCertManagement, ui::kIconExclamation);
    return false;
  }
  media_ = T_ReloadConfig(ctx_);
  cas_ = T_GetCaList(ctx_);
  // medium_ is still null here, so this reads no certificates: it turns tab_ from -1 to 0 and
  // builds the usage and CA entries, with firstFill_ making the last CA entry the choice. It needs
  // cas_ to be set before it. The rows come from openMedium() below.
  loadTab();
  firstFill_ = false;
  openMedium(kSubKindHardDisk);
  sortAscending(1);
  sortAscending(2);
  selectFirstRow();
  return true;
}

std::vector<AxListColumn> AxCertManager::columns() const {
  if (tab() == 0) return {std::begin(kOwnColumns), std::end(kOwnColumns)};
  return {std::begin(kOtherColumns), std::end(kOtherColumns)};
}

std::vector<std::string> AxCertManager::rowTexts(std::size_t row) const {
  std::vector<std::string> texts;
  if (row >= rows_.size()) return texts;
  for (const AxListColumn& c : columns()) texts.push_back(field_text(rows_[row], c.field));
  return texts;
}

void AxCertManager::clearRows() {
  rows_.clear();
  selected_ = -1;
}

void AxCertManager::setRowButtons(bool enabled) {
  buttons_.del = enabled;
  buttons_.view = enabled;
  if (tab() == 0) {
    buttons_.password = enabled;
    buttons_.copy = enabled;
    // Convert stays on without a row, because convert() can run with nothing chosen.
    buttons_.convert = true;
  } else {
    buttons_.copy = false;
    buttons_.convert = false;
  }
}

// A security token's sets are neither copied, converted nor re-protected.
void AxCertManager::tokenButtons() {
  buttons_.convert = false;
  buttons_.copy = false;
  buttons_.password = false;
  buttons_.del = true;
  buttons_.view = true;
}

void AxCertManager::selectFirstRow() {
  if (rows_.empty()) {
    setRowButtons(false);
    return;
  }
  selected_ = 0;
  setRowButtons(true);
}

void AxCertManager::sortAscending(int column) {
  const std::vector<AxListColumn> shown = columns();
  if (column < 0 || static_cast<std::size_t>(column) >= shown.size()) return;
  // The directions kept for header clicks are not touched. They begin as false, so the first click
  // on a column sorts ascending and the second descending.
  sort_rows(ctx_, rows_, shown[static_cast<std::size_t>(column)].field, true);
}

void AxCertManager::sortColumn(int column) {
  const std::vector<AxListColumn> shown = columns();
  if (column < 0 || static_cast<std::size_t>(column) >= shown.size()) return;
  const int field = shown[static_cast<std::size_t>(column)].field;
  bool& ascending = (tab() == 0 ? ownAscending_ : otherAscending_)[static_cast<std::size_t>(column)];
  ascending = !ascending;
  sort_rows(ctx_, rows_, field, ascending);
  // The rows have moved, so the old index could point at another certificate.
  selected_ = -1;
}

// The buttons find their medium by its MID code: the media list's names
// are the texts shown to the user.
void AxCertManager::openMedium(int subKind) {
  status_ = kAxReadingListText;
  clearRows();
  medium_ = media_ != nullptr ? T_FindMediaNode(ctx_, nullptr, 0, subKind, 2, media_) : nullptr;
  const AxManagerServices& s = AxGetManagerServices();
  if (medium_ != nullptr && (s.openMedium == nullptr || s.openMedium(ctx_, medium_) == 0))
    AxFillCertList(this);
  // A card whose PIN check failed keeps its message.
  if (status_ == kAxReadingListText) status_.clear();
}

void AxCertManager::pressMedium(int buttonId) {
  const AxMediumButton* button = AxFindMediumButton(buttonId);
  if (button == nullptr) return;
  subKind_ = button->subKind;
  const bool token = subKind_ == kSubKindToken;
  if (token) buttons_.copy = false;
  openMedium(subKind_);
  if (buttonId == IDC_MEDIA_HARDDISK || buttonId == IDC_MEDIA_REMOVABLE) {
    sortAscending(1);
    sortAscending(2);
  }
  selectFirstRow();
  // Has to follow selectFirstRow(), which on tab 0 can turn copy, password and convert on again.
  if (token) tokenButtons();
}

T_MEDIA_NODE* AxCertManager::diskNode() const {
  if (media_ == nullptr) return nullptr;
  // CA and root certificates come from a disk even while a token or card is shown: the removable
  // disk if that is the medium, else the hard disk, with the registry as the fallback.
  const int sub = subKind_ == kSubKindRemovable ? kSubKindRemovable : kSubKindHardDisk;
  T_MEDIA_NODE* node = T_FindMediaNode(ctx_, nullptr, T_MEDIA_FILE, sub, 3, media_);
  if (node == nullptr)
    node = T_FindMediaNode(ctx_, nullptr, T_MEDIA_REGISTRY, kSubKindHardDisk, 3, media_);
  return node;
}

void AxCertManager::fillUsage() {
  usageEntries_ = {kAxUsageSign};
  if (storeClass_ == T_CLASS_OWN || storeClass_ == T_CLASS_OTHER) {
    usageEntries_.emplace_back(kAxUsageKeyManagement);
  } else {
    clearRows();
    // This outlasts the tab: with usage 4 on tab 0, a visit to tab 2 sets 3, and tab 0 then shows
    // 3 as well.
    usage_ = kUsageSign;
  }
}

bool AxCertManager::applyCaEntry(int entry) {
  caIndex_ = entry;
  // The last entry stands for all CAs: three CAs make four entries, and entry 3 gives 3 + 1 >= 4.
  if (static_cast<std::size_t>(entry) + 1 >= caEntries_.size()) {
    allCas_ = true;
    chosenCa_ = T_FindCaInfo(ctx_, nullptr, 1);
    return true;
  }
  std::string name = caEntries_[static_cast<std::size_t>(entry)];
  // ca_entry() adds either a public or a private suffix, yet the public length is cut for both, so
  // the two texts must have the same length in bytes.
  name.resize(name.size() - std::strlen(kAxCaPublicSuffix));
  T_CA_INFO* ca = T_FindCaInfo(ctx_, name.c_str(), 2);
  if (ca == nullptr) return false;
  chosenCa_ = ca;
  allCas_ = false;
  return true;
}

// "전체" comes last. The first fill shows it, and it stays the remembered
// choice until the user picks another: a return to the tab never narrows
// the list to a CA nobody chose.
void AxCertManager::fillCaFilter() {
  caEntries_.clear();
  for (const T_CA_INFO* ca = cas_; ca != nullptr && ca->caName != nullptr; ca = ca->next)
    caEntries_.push_back(ca_entry(*ca));
  caEntries_.emplace_back(kAxCaAll);
  const int all = static_cast<int>(caEntries_.size()) - 1;
  if (firstFill_ || caIndex_ > all) caIndex_ = all;
  applyCaEntry(caIndex_);
}

void AxCertManager::loadTab() {
  if (tab_ < 0 || tab_ >= AX_MANAGER_TABS) tab_ = 0;
  storeClass_ = kClassOfTab[tab_];
  T_MEDIA_NODE* shown = medium_;
  if (ca_tab(tab_)) medium_ = diskNode();
  fillUsage();
  if (tab_ == 0) fillCaFilter();
  AxFillCertList(this);
  sortAscending(2);
  // listed_ keeps naming the disk node after a read, so a selected row is looked up in the list
  // that was read, not in the medium shown.
  if (ca_tab(tab_)) medium_ = shown;
}

void AxCertManager::changeTab(int tab) {
  status_.clear();
  if (tab == tab_) return;
  caEntries_.clear();
  clearRows();
  if (ctx_ != nullptr) T_FreeDefaultCaInfoLists(ctx_);
  if (built_ != nullptr) T_FreeMediaList(ctx_->certMgrCtx, built_);
  // The media list was just freed; with both pointers null, neither a later row lookup nor the
  // destructor touches it again.
  built_ = nullptr;
  listed_ = nullptr;
  buttons_.passwordShown = tab == 0;
  buttons_.rootCheckShown = tab == 3;
  buttons_.caFilterShown = tab == 0;
  tab_ = tab;
  if (tab == 0 || tab == 1) {
    chosenCa_ = T_FindCaInfo(ctx_, nullptr, 1);
    if (chosenCa_ == nullptr) return;
    allCas_ = true;
  }
  loadTab();
  selectFirstRow();
  if (subKind_ == kSubKindToken && !rows_.empty()) tokenButtons();
  // A tab change counts as a click: convert() passes the selected first row as chosen, and
  // rootCheck() accepts it.
  chosenByClick_ = true;
}

void AxCertManager::changeUsage(int entry) {
  status_.clear();
  clearRows();
  const int usage = entry == 1 ? kUsageKeyManagement : kUsageSign;
  if (usage == usage_) return;
  usage_ = usage;
  AxFillCertList(this);
}

void AxCertManager::changeCaFilter(int entry) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= caEntries_.size()) return;
  status_ = kAxReadingListText;
  clearRows();
  if (ctx_ != nullptr) T_FreeDefaultCaInfoLists(ctx_);
  listed_ = nullptr;
  if (!applyCaEntry(entry)) return;
  AxFillCertList(this);
  status_.clear();
}

void AxCertManager::clickRow(int row) {
  selected_ = row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? row : -1;
  status_.clear();
  // On tab 0 setRowButtons() would turn on what tokenButtons() switched off.
  if (subKind_ == kSubKindToken) return;
  setRowButtons(selected_ >= 0);
  chosenByClick_ = selected_ >= 0;
}

void AxCertManager::doubleClickRow(int row) {
  selected_ = row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? row : -1;
  status_.clear();
  if (subKind_ == kSubKindToken) return;
  setRowButtons(selected_ >= 0);
  if (selected_ < 0) return;
  view();
  chosenByClick_ = false;
}

T_CERT_NODE* AxCertManager::shownList() const {
  if (listed_ == nullptr) return nullptr;
  // Has to pick the same list as AxFillCertList(), or the lookup of a selected row would search
  // the certificates of the other usage.
  return usage_ == kUsageSign ? listed_->signCertList : listed_->kmCertList;
}
