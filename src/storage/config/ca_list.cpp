/*
 * Loads the CA list, the root and CMP CA and the media list from the INI file into the
 * certificate-manager context, and looks them up, splits name texts and frees the lists again.
 * TI_SetDefaultCaInfo drives the load: it creates caInfo first, because TI_GetCaInfoList writes
 * the root and CMP CA there, and picks the default CA only once the CA list exists. The finders
 * return pointers into these lists, so freeing or replacing a list makes such pointers invalid.
 */
#include "storage/config/ca_list.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/ini_reader.h"
#include "storage/config/media_records_internal.h"
#include "storage/config/result_codes.h"
#include "storage/config/start_log_internal.h"
#include "storage/config/text_copy.h"
#include "storage/media/cert_node.h"

namespace {

// The whole INI file, freed when it goes.
class IniContent {
 public:
  // The read status is kept for the caller to test; the destructor frees the data whatever that
  // status was.
  IniContent(T_CONTEXT* ctx, const char* path) : ctx_(ctx) { rc_ = T_ReadFile(ctx, path, &data_); }
  ~IniContent() { T_Free(ctx_, data_.Data); }
  IniContent(const IniContent&) = delete;
  IniContent& operator=(const IniContent&) = delete;
  int status() const { return rc_; }
  const CSSM_DATA* data() const { return &data_; }

 private:
  T_CONTEXT* ctx_;
  CSSM_DATA data_{};
  int rc_;
};

// The values of a list section, freed when they go.
struct SectionValues {
  T_CERTMGR_CONTEXT* cm;
  char** values = nullptr;
  int count = 0;
  ~SectionValues() { TI_FreeSectionValues(cm, values, count); }
};

// The readers test name and path for null to recognise an empty list, so the block has to come
// back zeroed.
T_MEDIA_NODE* new_media_head(T_CONTEXT* ctx) {
  return static_cast<T_MEDIA_NODE*>(T_Alloc(ctx, 1, sizeof(T_MEDIA_NODE)));
}

// Reads a CA's own media list; null when its first node has no path.
int read_ca_media(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content, const char* section,
                  T_MEDIA_NODE** out) {
  *out = nullptr;
  T_MEDIA_NODE* head = new_media_head(cm->owner);
  if (head == nullptr) return T_ERR_MEMORY;
  const std::string name = std::string(section) + ".MEDIA_LIST";
  const int rc = TI_GetSectionInfoFromIniContent(cm, content, name.c_str(), T_INI_CA_MEDIA, head);
  // A CA without usable media is still a valid CA: a read error other than lack of memory gives
  // T_OK with a null list, and append_ca then stores the CA without media.
  if (rc != T_OK || head->path == nullptr) {
    T_FreeMediaList(cm, head);
    return rc == T_ERR_MEMORY ? rc : T_OK;
  }
  *out = head;
  return T_OK;
}

// Appends a CA; key and name are required (else 70001 and the CA is
// skipped). The texts and the media list are taken over.
int append_ca(T_CERTMGR_CONTEXT* cm, T_CA_INFO** head, T_CA_RECORD& rec, T_MEDIA_NODE*& media) {
  if (rec.caKey == nullptr || *rec.caKey == '\0' || rec.caName == nullptr || *rec.caName == '\0')
    return T_ERR_CONFIG_INPUT;
  T_CA_INFO* node = *head;
  // A head whose key is null is an empty placeholder and is filled in place. Otherwise a new node
  // goes to the tail, which keeps the order of the file and leaves nodes already in the list where
  // they are.
  if (node == nullptr || node->caKey != nullptr) {
    node = static_cast<T_CA_INFO*>(T_Alloc(cm->owner, 1, sizeof(T_CA_INFO)));
    if (node == nullptr) return T_ERR_MEMORY;
    T_CA_INFO** slot = head;
    while (*slot != nullptr) slot = &(*slot)->next;
    *slot = node;
  }
  // Assigns only the record part, so the node's next link survives.
  static_cast<T_CA_RECORD&>(*node) = rec;
  node->mediaList = media;
  // The node now owns the texts and the media. Clearing the caller's copies keeps the frees in
  // read_cas from releasing them a second time.
  rec = T_CA_RECORD{};
  media = nullptr;
  return T_OK;
}

int read_ca_record(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content, const char* section,
                   T_CA_RECORD** out) {
  auto* rec = static_cast<T_CA_RECORD*>(T_Alloc(cm->owner, 1, sizeof(T_CA_RECORD)));
  if (rec == nullptr) return T_ERR_MEMORY;
  // The old record goes only after the new one is allocated, so running out of memory leaves it in
  // place. If the section read fails afterwards, *out already holds the new record.
  if (*out != nullptr) {
    TI_FreeCaRecordTexts(cm, *out);
    T_Free(cm->owner, *out);
  }
  *out = rec;
  return TI_GetSectionInfoFromIniContent(cm, content, section, T_INI_CA, rec);
}

int read_cas(T_CERTMGR_CONTEXT* cm, const CSSM_DATA* content, T_CA_INFO** head) {
  SectionValues names{cm};
  if (const int rc = TI_GetSectionValues(cm, content, "[CA_LIST]", &names.values, &names.count);
      rc != T_OK)
    return rc;
  for (int i = 0; i < names.count; ++i) {
    T_CA_RECORD rec{};
    T_MEDIA_NODE* media = nullptr;
    int rc = TI_GetSectionInfoFromIniContent(cm, content, names.values[i], T_INI_CA, &rec);
    if (rc == T_OK) rc = read_ca_media(cm, content, names.values[i], &media);
    if (rc == T_OK) rc = append_ca(cm, head, rec, media);
    // Releases whatever append_ca did not take over, such as the texts of a CA without a name.
    TI_FreeCaRecordTexts(cm, &rec);
    T_FreeMediaList(cm, media);
    // Other errors skip just this CA and the loop goes on, so one bad section does not lose the
    // rest of the list.
    if (rc == T_ERR_MEMORY) return rc;
  }
  return T_OK;
}

// Lets the splitter and the free functions accept a null certificate-manager context; they then
// pass a null toolkit context on.
T_CONTEXT* owner_of(T_CERTMGR_CONTEXT* cm) { return cm != nullptr ? cm->owner : nullptr; }

const T_DEFAULT_CA_INFO* lists_of(T_CONTEXT* ctx) {
  const T_CERTMGR_CONTEXT* cm = TI_CertMgrOf(ctx);
  if (cm == nullptr) return nullptr;
  if (cm->caInfo == nullptr) TI_SetResult(ctx, T_ERR_NO_CA_LIST);
  return cm->caInfo;
}

}  // namespace

int TI_GetCaInfoList(T_CERTMGR_CONTEXT* cm, const char* iniPath, int, T_CA_INFO** head) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  // caInfo must exist already: the CA list goes to *head, but the root and CMP CA go into caInfo.
  if (iniPath == nullptr || *iniPath == '\0' || head == nullptr || cm->caInfo == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  IniContent content(ctx, iniPath);
  if (content.status() != T_OK) return TI_SetResult(ctx, content.status());
  if (const int rc = read_cas(cm, content.data(), head); rc != T_OK) return TI_SetResult(ctx, rc);
  // The root CA is read first, and an error there returns before the CMP CA is touched. CAs
  // already appended to *head stay there.
  for (const auto& [section, slot] :
       {std::pair{"ROOTCA", &cm->caInfo->rootCa}, std::pair{"CMPCAINFO", &cm->caInfo->cmpCa}}) {
    if (const int rc = read_ca_record(cm, content.data(), section, slot); rc != T_OK)
      return TI_SetResult(ctx, rc);
  }
  return TI_SetResult(ctx, T_OK);
}

T_MEDIA_NODE* TI_BuiltInMediaList(T_CONTEXT* ctx) {
  // Names in code page 949: 하드디스크, 이동식디스크(FDD/USB), "스마트카드 ",
  // "MSCSP ", USB 토큰, CRYPTOKI.
  const struct {
    const char* name;
    int kind;
    int subKind;
    const char* path;
  } builtin[] = {
      {"\xc7\xcf\xb5\xe5\xb5\xf0\xbd\xba\xc5\xa9", 1, 14, "%ProgramFiles%\\NPKI"},
      {"\xc0\xcc\xb5\xbf\xbd\xc4\xb5\xf0\xbd\xba\xc5\xa9(FDD/USB)", 1, 1, "%FloppyDrive%\\NPKI"},
      {"\xbd\xba\xb8\xb6\xc6\xae\xc4\xab\xb5\xe5 ", 3, 3, nullptr},
      {"MSCSP ", 5, 5, nullptr},
      {"USB \xc5\xe4\xc5\xab", 4, 4, nullptr},
      {"CRYPTOKI", 6, 6, nullptr},
  };
  // The append and free functions take a certificate-manager context but only a toolkit context is
  // at hand, so a temporary one carries it as owner.
  T_CERTMGR_CONTEXT owner{};
  owner.owner = ctx;
  T_MEDIA_NODE* head = new_media_head(ctx);
  if (head == nullptr) return nullptr;
  for (const auto& b : builtin) {
    T_MEDIA_NODE node{};
    node.name = TI_CopyText(ctx, b.name);
    node.path = TI_CopyText(ctx, b.path);
    node.kind = b.kind;
    node.subKind = b.subKind;
    // Media of kinds 3 to 6 have no path here, so a null copy means failure only when the table
    // row has a path.
    if (node.name == nullptr || (b.path != nullptr && node.path == nullptr) ||
        tk::config::append_media_node(&owner, head, node) != T_OK) {
      // The node that failed is not part of the list, so its texts are freed apart from the nodes
      // already appended.
      TI_FreeMediaNodeTexts(&owner, &node);
      T_FreeMediaList(&owner, head);
      return nullptr;
    }
  }
  return head;
}

int TI_GetMediaList(T_CERTMGR_CONTEXT* cm, const char* iniPath, T_MEDIA_NODE** head) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (iniPath == nullptr || head == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  IniContent content(ctx, iniPath);
  if (content.status() != T_OK) return TI_SetResult(ctx, T_OK);
  T_MEDIA_NODE* list = new_media_head(ctx);
  if (list == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  const int rc =
      TI_GetSectionInfoFromIniContent(cm, content.data(), "MEDIA_LIST", T_INI_MEDIA, list);
  // A read error and a section without a first name both lead to the built-in list.
  if (rc != T_OK || list->name == nullptr) {
    T_FreeMediaList(cm, list);
    list = TI_BuiltInMediaList(ctx);
    if (list == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  // The old list is freed only when its replacement is complete, so a failure above leaves *head
  // usable.
  T_FreeMediaList(cm, *head);
  *head = list;
  return TI_SetResult(ctx, T_OK);
}

int TI_SetDefaultCaInfo(T_CERTMGR_CONTEXT* cm, const char* iniPath, const T_CONFIG_COMMON* cfg) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (cfg == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  if (cm->caInfo == nullptr) {
    cm->caInfo = static_cast<T_DEFAULT_CA_INFO*>(T_Alloc(ctx, 1, sizeof(T_DEFAULT_CA_INFO)));
    if (cm->caInfo == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  T_DEFAULT_CA_INFO* dci = cm->caInfo;
  // On failure caInfo stays attached to the context with whatever was loaded so far; a later call
  // reuses it.
  if (const int rc = TI_GetCaInfoList(cm, iniPath, 0, &dci->caList); rc != T_OK) {
    TK_LOG_STEP_FAILED(ctx, "TI_GetCaInfoList");
    return rc;
  }
  dci->defaultCa = nullptr;
  // The lookup goes through the context's own caInfo, so it works only after the CA list is
  // loaded. An empty or unknown key falls back to the first CA, which is null when every CA was
  // skipped.
  if (cfg->CV_DEFAULT_CAKEY[0] != '\0')
    dci->defaultCa = T_FindCaInfo(ctx, cfg->CV_DEFAULT_CAKEY, 3);
  if (dci->defaultCa == nullptr) dci->defaultCa = dci->caList;
  // The results of these three reads are ignored: a failed media or library list does not fail the
  // configuration, and the final T_OK replaces any code they stored.
  TI_GetMediaList(cm, iniPath, &dci->mediaList);
  TI_GetDllList(cm, iniPath, "[USBDLL_LIST]", &cm->usbDllList);
  TI_GetDllList(cm, iniPath, "[SCDLL_LIST]", &cm->scDllList);
  TK_LOG_STEP_DONE(ctx, "TI_SetDefaultCaInfo");
  return TI_SetResult(ctx, T_OK);
}

T_CA_INFO* T_FindCaInfo(T_CONTEXT* ctx, const char* key, int mode) {
  const T_CERTMGR_CONTEXT* cm = TI_CertMgrOf(ctx);
  if (cm == nullptr) return nullptr;
  const T_DEFAULT_CA_INFO* dci = cm->caInfo;
  if (dci == nullptr || dci->caList == nullptr) {
    TI_SetResult(ctx, T_ERR_NO_CA_LIST);
    return nullptr;
  }
  // Comes before the key test, so mode 1 accepts a null key.
  if (mode == 1) return dci->defaultCa;
  if (key == nullptr || *key == '\0') {
    TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
    return nullptr;
  }
  for (T_CA_INFO* ca = dci->caList; ca != nullptr; ca = ca->next) {
    const char* field = mode == 3 ? ca->caKey : ca->caName;
    // The comparison is exact, including case, and the first of several equal entries wins.
    if (field != nullptr && std::strcmp(field, key) == 0) return ca;
  }
  return nullptr;
}

T_MEDIA_NODE* T_FindMediaNode(T_CONTEXT* ctx, const char* name, int kind, int subKind, int mode,
                              T_MEDIA_NODE* list) {
  if (list == nullptr) {
    TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
    return nullptr;
  }
  for (T_MEDIA_NODE* n = list; n != nullptr; n = n->next) {
    bool match = false;
    switch (mode) {
      case 1:
        match = n->kind == kind;
        break;
      case 2:
        match = n->subKind == subKind;
        break;
      case 3:
        // Kind and sub-kind together avoid mix-ups: sub-kind 14 also stands for the registry, and
        // kind 1 also covers removable disks. In the built-in list, 1 with 14 finds the hard disk
        // and 1 with 1 the removable one.
        match = n->kind == kind && n->subKind == subKind;
        break;
      default:
        match = name != nullptr && n->name != nullptr && std::strcmp(n->name, name) == 0;
        break;
    }
    if (match) return n;
  }
  // Replaces any code stored earlier, so a caller must recognise a miss by the null pointer.
  TI_SetResult(ctx, T_OK);
  return nullptr;
}

T_CA_INFO* T_GetCaList(T_CONTEXT* ctx) {
  const T_DEFAULT_CA_INFO* dci = lists_of(ctx);
  return dci != nullptr ? dci->caList : nullptr;
}

// Null can mean that caInfo does not exist, which stores 70010, or that its media list is null,
// which stores nothing here.
T_MEDIA_NODE* T_GetMediaList(T_CONTEXT* ctx) {
  const T_DEFAULT_CA_INFO* dci = lists_of(ctx);
  return dci != nullptr ? dci->mediaList : nullptr;
}

int T_SplitCaNames(T_CERTMGR_CONTEXT* cm, const char* names, T_STRING_LIST* out) {
  T_CONTEXT* ctx = owner_of(cm);
  if (names == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_NO_NAMES);
  // Frees the previous content, so out must be initialised before the first call, as an empty list
  // if nothing else.
  TI_ClearStringList(ctx, out);
  const std::string_view all(names);
  // "A||a|B" has length 6: start 0 gives "A", start 2 an empty piece that is skipped, start 3 "a",
  // dropped as a repeat, and start 5 "B"; start 7 ends the loop. Spaces are not trimmed and count
  // as part of a name.
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t bar = all.find('|', start);
    if (bar == std::string_view::npos) bar = all.size();
    const std::string name(all.substr(start, bar - start));
    start = bar + 1;
    if (name.empty()) continue;
    bool seen = false;
    for (int i = 0; i < out->count && !seen; ++i)
      seen = T_StrICmp(out->texts[i], name.c_str()) == 0;
    if (!seen && TI_AppendString(ctx, out, name.c_str()) != T_OK) {
      // The caller gets an empty list rather than part of the names.
      TI_ClearStringList(ctx, out);
      return TI_SetResult(ctx, T_ERR_MEMORY);
    }
  }
  return TI_SetResult(ctx, T_OK);
}

// Each pointer is nulled after its free, so a second call on the same record does not free a text
// twice.
void TI_FreeCaRecordTexts(T_CERTMGR_CONTEXT* cm, T_CA_RECORD* rec) {
  if (rec == nullptr) return;
  T_CONTEXT* ctx = owner_of(cm);
  for (char** text : {&rec->caKey, &rec->caName, &rec->caDn, &rec->ctlDn, &rec->dsHost,
                      &rec->dsBaseDn, &rec->spare}) {
    T_Free(ctx, *text);
    *text = nullptr;
  }
}

void TI_FreeMediaNodeTexts(T_CERTMGR_CONTEXT* cm, T_MEDIA_NODE* node) {
  if (node == nullptr) return;
  T_Free(owner_of(cm), node->name);
  T_Free(owner_of(cm), node->path);
  node->name = nullptr;
  node->path = nullptr;
}

// The head is freed like any other node, so the caller must drop its pointer. A null list is
// accepted, which read_cas needs after a handover.
void T_FreeMediaList(T_CERTMGR_CONTEXT* cm, T_MEDIA_NODE* head) {
  while (head != nullptr) {
    // The link has to be read before the node that holds it is freed.
    T_MEDIA_NODE* next = head->next;
    TI_FreeMediaNodeTexts(cm, head);
    T_FreeCertList(cm, head->signCertList);
    T_FreeCertList(cm, head->kmCertList);
    T_Free(owner_of(cm), head);
    head = next;
  }
}

void TI_FreeCaList(T_CERTMGR_CONTEXT* cm, T_CA_INFO* list) {
  while (list != nullptr) {
    T_CA_INFO* next = list->next;
    TI_FreeCaRecordTexts(cm, list);
    T_FreeMediaList(cm, list->mediaList);
    T_Free(owner_of(cm), list);
    list = next;
  }
}

void TI_FreeDefaultCaInfo(T_CERTMGR_CONTEXT* cm, T_DEFAULT_CA_INFO* dci) {
  if (dci == nullptr) return;
  T_CONTEXT* ctx = owner_of(cm);
  // defaultCa only points into caList, so it is dropped here and its node is freed with the list.
  dci->defaultCa = nullptr;
  T_FreeMediaList(cm, dci->mediaList);
  TI_FreeCaList(cm, dci->caList);
  for (T_CA_RECORD* rec : {dci->rootCa, dci->cmpCa}) {
    TI_FreeCaRecordTexts(cm, rec);
    T_Free(ctx, rec);
  }
  // The context's own caInfo pointer is not cleared here; the caller has to do that before
  // anything uses it again.
  T_Free(ctx, dci);
}
