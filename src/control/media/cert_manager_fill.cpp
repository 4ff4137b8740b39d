// Reading a medium's certificates into the manager's rows, and the record
// a row gives.
#include <cstring>
#include <set>
#include <utility>

#include "control/media/cert_manager.h"
#include "control/media/manager_services.h"
#include "control/media/media_texts.h"
#include "control/media/removable_drives.h"
#include "control/select/selection.h"
#include "env/alloc.h"
#include "env/messages.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "plat/clock.h"
#include "plat/file.h"
#include "plat/secure.h"
#include "plat/system.h"
#include "storage/card/sc_library.h"
#include "storage/media/cert_list.h"
#include "storage/media/path_utils.h"

namespace {

constexpr int kCardPinRefused = 40019;
constexpr int kSubKindRemovable = 1;
constexpr int kSubKindSmartCard = 3;

bool government_dn(T_CONTEXT* ctx, const char* dn) {
  int government = 0;
  return dn != nullptr && T_IsGPKIDN(ctx, dn, &government) == 0 && government != 0;
}

// The removable disk to list: the drive becomes the node's port. A smart
// card must accept the PIN state check first.
bool device_ready(T_CONTEXT* ctx, T_MEDIA_NODE* node, std::string& status) {
  if (node->subKind == kSubKindRemovable) {
    int letter = 0;
    // No drive chosen ends the fill with an empty list and leaves the status text untouched.
    if (AxSelectRemovableDrive(1, nullptr, nullptr, &letter) != 0) return false;
    node->devicePort = letter;
  } else if (node->subKind == kSubKindSmartCard) {
    if (T_VerifySmartCardPin(ctx, node->devicePin) != 0) {
      // The code is set before the message is fetched. openMedium() then keeps the text, because
      // it differs from the reading text set there.
      TI_SetResult(ctx, kCardPinRefused);
      const char* text = T_GetLastErrorMessage(ctx);
      status = text != nullptr ? text : "";
      return false;
    }
  }
  return true;
}

// Own and other people's certificates through the CA list: all CAs, or the
// chosen one (a government CA only through the government lists).
void read_personal(T_CONTEXT* ctx, int storeClass, int usage, T_CA_INFO* cas, T_CA_INFO* chosen,
                   bool all, T_MEDIA_NODE* node, T_MEDIA_NODE** built) {
  // With all set, chosen is ignored and the whole CA list goes to the ordinary read and to both
  // government ones.
  if (all) {
    if (cas == nullptr) return;
    T_GetCertList(ctx, storeClass, usage, cas, node, 1, 0, built);
    for (int gpkiClass : {1, 2})
      T_GetGpkiCertList(ctx, gpkiClass, storeClass, usage, cas, node, 1, 0, built);
    return;
  }
  if (chosen == nullptr) return;
  if (government_dn(ctx, chosen->dsBaseDn)) {
    for (int gpkiClass : {1, 2})
      T_GetGpkiCertList(ctx, gpkiClass, storeClass, usage, chosen, node, 1, 1, built);
  } else {
    T_GetCertList(ctx, storeClass, usage, chosen, node, 1, 1, built);
  }
}

// The node search takes an issuer text derived from the shown one; without the service the shown
// text itself is used.
std::string issuer_org(T_CONTEXT* ctx, const std::string& display) {
  const AxManagerServices& s = AxGetManagerServices();
  if (s.issuerOrg == nullptr) return display;
  char org[256] = {};
  s.issuerOrg(ctx, display.c_str(), org);
  return std::string(org, strnlen(org, sizeof org));
}

}  // namespace

void AxFillCertList(AxCertManager* m) {
  if (m == nullptr || m->ctx_ == nullptr || m->medium_ == nullptr) return;
  T_CONTEXT* ctx = m->ctx_;
  T_MEDIA_NODE* node = m->medium_;
  m->rows_.clear();
  m->selected_ = -1;
  T_FreeMediaCertLists(ctx, node, m->usage_);
  // Stays null until the device is ready and the list has been read, so after a refusal
  // AxGetSelectedCertRecord() answers -1 instead of searching a freed list.
  m->listed_ = nullptr;
  if (!device_ready(ctx, node, m->status_)) return;
  // A reference to the node's own pointer: the direct reads below store into the node through it,
  // and shownList() later finds the same list by usage_.
  T_CERT_NODE*& list = m->usage_ == 3 ? node->signCertList : node->kmCertList;
  if (m->tab() <= 1) {
    T_FreeMediaList(ctx->certMgrCtx, m->built_);
    m->built_ = nullptr;
    read_personal(ctx, m->storeClass_, m->usage_, m->cas_, m->chosenCa_, m->allCas_, node,
                  &m->built_);
  } else {
    T_ReadCertListFromMedia(ctx, m->storeClass_, m->usage_, 0, nullptr, node, 1, &list);
    T_ReadGpkiCertListFromMedia(ctx, 1, m->storeClass_, m->usage_, 0, nullptr, node, 1, &list);
  }
  m->listed_ = node;
  const AxRowNaming& naming = AxGetManagerServices().naming;
  // Taken once, so that the rows are all measured against the same time.
  const std::string now = AxLocalTimeText(static_cast<time_t>(plat::now()));
  std::set<std::pair<std::string, std::string>> seen;
  for (const T_CERT_NODE* n = list; n != nullptr; n = n->next) {
    if (n->subjectDn == nullptr) continue;
    AxCertRow row = AxMakeCertRow(ctx, *n, m->storeClass_, now, naming);
    // Several reads can add to one list. The first node with a given path and subject makes the
    // row and later ones are skipped; the same subject under another path still gets its own row.
    if (!seen.emplace(row.path, row.subject).second) continue;
    // The issuer is replaced only when no issuerName service is set and the subject is a
    // government name with this unit.
    if (naming.issuerName == nullptr && government_dn(ctx, n->subjectDn)) {
      int found = 0;
      if (T_HasOrgUnit(ctx, n->subjectDn, kAxSupremeProsecutors, &found) == 0 && found != 0)
        row.issuer = kAxSupremeProsecutors;
    }
    m->rows_.push_back(std::move(row));
  }
}

int AxRefreshCertList(AxCertManager* m) {
  if (m == nullptr || m->ctx_ == nullptr || m->medium_ == nullptr) return -1;
  m->rows_.clear();
  m->selected_ = -1;
  AxFillCertList(m);
  // 0 says that a fill was tried, not that it gave rows: a refused card also ends here with an
  // empty list.
  return 0;
}

void AxClearTempCert(AxCertManager* m) {
  if (m == nullptr) return;
  m->rows_.clear();
  // Comes before the context check, so the removal is tried even for a manager without a context.
  plat::remove_file(plat::system_dir() + "\\" + AX_TEMP_CERT_FILE);
  if (m->ctx_ == nullptr) return;
  T_FreeDefaultCaInfoLists(m->ctx_);
  if (m->built_ != nullptr) T_FreeMediaList(m->ctx_->certMgrCtx, m->built_);
  m->built_ = nullptr;
  m->listed_ = nullptr;
}

int AxGetSelectedCertRecord(AxCertManager* m, T_MEDIA_INFO* rec) {
  if (m == nullptr || rec == nullptr) return -1;
  *rec = T_MEDIA_INFO{};
  if (m->selected_ < 0 || static_cast<std::size_t>(m->selected_) >= m->rows_.size() ||
      m->listed_ == nullptr)
    return -1;
  const AxCertRow& row = m->rows_[static_cast<std::size_t>(m->selected_)];
  const std::string org = issuer_org(m->ctx_, row.issuer);
  // The row is found again by its shown texts, so a node that no longer matches them in the
  // current list gives -1.
  T_CERT_NODE* node = T_FindCertNode(m->ctx_, row.subject.c_str(), row.path.c_str(), org.c_str(),
                                     row.expiry.c_str(), m->shownList());
  if (node == nullptr) return -1;
  // The node's own medium, where it has one, goes before the node that was listed.
  const T_MEDIA_NODE& medium = node->medium != nullptr ? *node->medium : *m->listed_;
  AxCertRow found = row;
  found.node = node;
  if (AxRowToRecord(m->ctx_, found, medium, rec, nullptr) != 0) {
    // A failed conversion may have filled part of the record, so nothing of it is left to the
    // caller.
    plat::secure_wipe(rec, sizeof *rec);
    return -1;
  }
  const std::size_t keyId = strnlen(node->keyId, sizeof node->keyId);
  if (medium.kind == T_MEDIA_PKCS11 && keyId > 0) {
    auto* data = static_cast<uint8_t*>(T_Alloc(m->ctx_, static_cast<uint32_t>(keyId + 1), 1));
    if (data == nullptr) return -1;
    std::memcpy(data, node->keyId, keyId);
    // The caller owns this copy; in the button methods Record frees it. A 20-character id takes 21
    // bytes but is reported as 20.
    rec->tokenObject = {static_cast<int>(keyId), data};
  }
  return 0;
}
