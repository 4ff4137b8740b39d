// The local half of the certificate search: the certificate list of the
// chosen medium is built afresh, each name is looked up by subject DN and
// then by holder name, and the certificate is read through a record made
// from the node it was found by.
#include <string>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "services/validate/cert_checks.h"
#include "storage/chain/cert_search.h"
#include "storage/chain/cert_search_internal.h"
#include "storage/chain/chain_support.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/config_common.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_items.h"
#include "storage/media/path_utils.h"
#include "storage/media/storage_path.h"

namespace tk::chain {
namespace {

constexpr int kFileMedia = 1;
constexpr int kHardDisk = 14;
constexpr int kKindAndSubKind = 3;

struct Search {
  T_CONTEXT* ctx;
  int usage;
  char drive;          // 'C' for the hard disk
  bool limited;        // T_FindCertsInMedia: hard disk, folder match, validity always
  std::string folder;  // the limiting record's certificate folder, when it names one
};

// The medium the search reads, or null with *rc set.
T_MEDIA_NODE* choose_medium(const Search& s, int* rc) {
  T_MEDIA_NODE* disk =
      T_FindMediaNode(s.ctx, nullptr, kFileMedia, kHardDisk, kKindAndSubKind, T_GetMediaList(s.ctx));
  if (disk == nullptr) {
    *rc = kNoSearchMedium;
    return nullptr;
  }
  if (s.limited || s.drive == 'C' || s.drive == 'c') return disk;
  if (disk->next == nullptr) {
    *rc = kNoSearchMedium;
    return nullptr;
  }
  disk->next->devicePort = static_cast<unsigned char>(s.drive);
  return disk->next;
}

// Frees the medium's list of the usage when the search ends, and the media
// list its nodes point into.
class MediumList {
 public:
  MediumList(const Search& s, T_MEDIA_NODE* medium) : s_(s), medium_(medium) {
    T_FreeMediaCertLists(s.ctx, medium, s.usage);
    T_CA_INFO* cas = T_GetCaList(s.ctx);
    T_GetCertList(s.ctx, T_CLASS_ANY, s.usage, cas, medium, 0, 0, &media_);
    for (int gpkiClass : {1, 2})
      T_GetGpkiCertList(s.ctx, gpkiClass, T_CLASS_ANY, s.usage, cas, medium, 0, 0, &media_);
  }
  ~MediumList() {
    T_FreeMediaCertLists(s_.ctx, medium_, s_.usage);
    T_FreeMediaList(s_.ctx->certMgrCtx, media_);
  }
  MediumList(const MediumList&) = delete;
  MediumList& operator=(const MediumList&) = delete;
  T_CERT_NODE* nodes() const {
    return s_.usage == T_ITEM_SIGN_CERT ? medium_->signCertList : medium_->kmCertList;
  }

 private:
  const Search& s_;
  T_MEDIA_NODE* medium_;
  T_MEDIA_NODE* media_ = nullptr;
};

// "\class2" for a person of the government PKI, "\class1" for the others.
bool append_gpki_class(T_CONTEXT* ctx, const char* dn, T_MEDIA_INFO* mi) {
  int people = 0;
  T_HasOrgUnit(ctx, dn, "people", &people);
  const std::string root = std::string(mi->rootPath) + (people ? "\\class2" : "\\class1");
  mi->pathCategory = 1;
  return copy_field(mi->rootPath, root);
}

bool record_of(const Search& s, const T_CERT_NODE& node, bool byDn, T_MEDIA_INFO* mi) {
  *mi = T_MEDIA_INFO{};
  const T_MEDIA_NODE* medium = node.medium;
  if (medium == nullptr || node.subjectDn == nullptr) return false;
  mi->mediaKind = static_cast<uint16_t>(medium->kind);
  mi->pathCategory = medium->pathCategory;
  mi->folderScheme = medium->pathType;
  std::string root = medium->path != nullptr ? medium->path : "";
  if (byDn && !s.limited && s.drive != 'C' && s.drive != 'c')
    root = std::string(1, s.drive) + ":" + root;
  if (!copy_field(mi->rootPath, root) || !copy_field(mi->userFolder, node.subjectDn)) return false;
  if (byDn) return !is_gpki_dn(s.ctx, node.subjectDn) || append_gpki_class(s.ctx, node.subjectDn, mi);
  if (node.fileName != nullptr && !copy_field(mi->fileName, node.fileName)) return false;
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(s.ctx);
  const bool gpkiSystem = cfg != nullptr && T_StrICmp(cfg->COMMON_PKITYPE, "GPKI") == 0;
  return !gpkiSystem || append_gpki_class(s.ctx, node.subjectDn, mi);
}

// Reads and appends the certificate of one name; true when appended.
bool find_name(const Search& s, const char* name, T_CERT_NODE* list, T_NAMED_CERT_ENTRY** out) {
  T_CERT_NODE* node = s.limited
                          ? T_FindCertNodeByDnAndFolder(s.ctx, name, s.folder.c_str(), list)
                          : T_FindCertNodeByDn(s.ctx, name, list);
  const bool byDn = node != nullptr;
  if (node == nullptr) node = T_FindCertNodeByName(s.ctx, name, list);
  T_MEDIA_INFO mi;
  if (node == nullptr || !record_of(s, *node, byDn, &mi)) return false;
  Buffer cert(s.ctx);
  if (T_ReadMediaItem(s.ctx, &mi, s.usage, T_CLASS_ANY, cert.get()) != 0) return false;
  if ((!byDn || s.limited) && T_IsCertTimeValid(s.ctx, cert.view()) != 1) return false;
  return T_AppendNamedCert(s.ctx, name, cert.view(), out) == 0;
}

}  // namespace

int find_local(T_CONTEXT* ctx, const T_STRING_LIST& names, int usage, const T_MEDIA_INFO* limit,
               T_NAMED_CERT_ENTRY** out) {
  Search s{ctx, usage, TI_CertSearchDrive(), limit != nullptr, {}};
  if (limit != nullptr && limit->userFolder[0] != '\0') {
    T_MEDIA_INFO mi = *limit;
    char dir[T_MEDIA_PATH_SIZE] = {};
    char file[T_MEDIA_PATH_SIZE] = {};
    const int rc = T_GetFullFileName(ctx, &mi, usage, T_CLASS_ANY, 1, dir, file);
    if (rc != 0) return rc;
    s.folder = dir;
  }
  int rc = 0;
  T_MEDIA_NODE* medium = choose_medium(s, &rc);
  if (medium == nullptr) return TI_SetResult(ctx, rc);
  const MediumList list(s, medium);
  int found = 0;
  for (int i = 0; i < names.count && list.nodes() != nullptr; ++i)
    if (names.texts[i][0] != '\0' && find_name(s, names.texts[i], list.nodes(), out)) ++found;
  return TI_SetResult(ctx, found > 0 ? 0 : kNothingFound);
}

}  // namespace tk::chain
