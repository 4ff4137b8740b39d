// One certificate-node from one certificate on a medium: read, parsed,
// filtered and appended.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/ldap_url.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_items.h"
#include "storage/media/storage_path_internal.h"

namespace {

// Turns one certificate, read from a medium or handed over as token bytes, into a node on the
// caller's list. Both entry points check their arguments, then a private record is made, the texts
// are filled, the filters are applied and append lends the finished texts to TI_AppendCertNode. A
// certificate that cannot be read or parsed, or that a filter turns down, gives T_OK and no node.
// The holder-name reader is shared by the whole process and used only when set.
T_HOLDER_NAME_READER g_holderNameReader = nullptr;

// A toolkit text owned for one scope.
struct OwnedText {
  // The address of p is given to functions that store a text there; the destructor frees it on
  // every return path, and str copies it so that the copy outlives the scope.
  T_CONTEXT* ctx;
  char* p = nullptr;
  ~OwnedText() { T_Free(ctx, p); }
  std::string str() const { return p != nullptr ? p : ""; }
};

// Results of the text functions are theirs to store; the builder keeps the
// caller's code.
class KeepResult {
 public:
  // The code is saved at construction and put back at the end of the scope, so the entry points
  // close that scope before TI_SetResult stores the final code; otherwise the destructor would
  // overwrite it.
  explicit KeepResult(T_CONTEXT* ctx) : ctx_(ctx), saved_(ctx->lastError) {}
  ~KeepResult() { ctx_->lastError = saved_; }

 private:
  T_CONTEXT* ctx_;
  int saved_;
};

// The CN of the subject, else its first OU.
std::string name_of(T_CONTEXT* ctx, const char* dn) {
  OwnedText cn{ctx};
  if (T_GetCNFromDN(ctx, dn, &cn.p) == T_OK) return cn.str();
  OwnedText ou{ctx};
  return T_GetOUFromDN(ctx, dn, &ou.p) == T_OK ? ou.str() : "";
}

// Copies a text into a fixed field, cut to fit with its terminator.
void copy_field(char* field, std::size_t size, const char* text) {
  // size must be at least 1, since size - 1 would wrap at 0. With size 4 and the text abcdef, n is
  // min(6, 3) = 3 and the field holds abc and the terminator.
  const std::size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// The texts of a node while it is built.
struct NodeTexts {
  // append points the node into these strings, so they must stay alive and unchanged until the
  // node has been appended.
  std::string subject, name, caOrg;
  T_CERT_NODE node{};
};

bool from_ldap_url(T_CONTEXT* ctx, const CSSM_DATA& item, NodeTexts& t) {
  const std::string url(reinterpret_cast<const char*>(item.Data), item.Length);
  if (url.find("ldap") == std::string::npos) return false;
  OwnedText path{ctx};
  if (T_ParseLdapUrl(ctx, url.c_str(), nullptr, nullptr, &path.p) != T_OK || path.p == nullptr)
    return false;
  t.subject = path.str();
  t.name = name_of(ctx, t.subject.c_str());
  return true;
}

bool from_certificate(T_CONTEXT* ctx, const CSSM_DATA& cert, T_CERT_TEXT_INFO& info, NodeTexts& t) {
  if (T_GetCertTextInfo(ctx, &cert, &info) != T_OK) return false;
  t.subject = info.subject;
  t.name = name_of(ctx, info.subject);
  t.caOrg = tk::media::org_of(ctx, info.issuer);
  copy_field(t.node.validFrom, sizeof t.node.validFrom, info.validityStart);
  copy_field(t.node.validTo, sizeof t.node.validTo, info.validityEnd);
  copy_field(t.node.policyOids, sizeof t.node.policyOids, info.policyIds);
  if (g_holderNameReader != nullptr) {
    char holder[sizeof t.node.holderName] = {};
    if (g_holderNameReader(ctx, &cert, holder) == T_OK)
      copy_field(t.node.holderName, sizeof t.node.holderName, holder);
  }
  return true;
}

// Store classes 3 and 4 keep intermediate CAs and roots; others all.
bool class_keeps(T_CERTMGR_CONTEXT* cm, int storeClass, const T_CERT_TEXT_INFO& info,
                 bool endEntityOnly) {
  // The default 2 stands if T_GetCertStoreClass leaves cls alone, as its return code is not
  // consulted. With cls 2, T_CLASS_CA wants 1 and T_CLASS_ROOT wants 0, so both refuse the
  // certificate, while the other classes accept it.
  int cls = 2;
  T_GetCertStoreClass(cm, &info, &cls);
  if (storeClass == T_CLASS_CA) return cls == 1;
  if (storeClass == T_CLASS_ROOT) return cls == 0;
  return !endEntityOnly || cls == 2;
}

bool org_passes(T_CONTEXT* ctx, const char* orgFilter, const std::string& subject) {
  if (orgFilter == nullptr || orgFilter[0] == '\0') return true;
  // The whole organisation must match, with ASCII case ignored: acme passes for ACME, but acme ltd
  // does not.
  return tk::text::upper_ascii(tk::media::org_of(ctx, subject.c_str())) ==
         tk::text::upper_ascii(orgFilter);
}

int append(T_CERTMGR_CONTEXT* cm, NodeTexts& t, const T_MEDIA_INFO& rec, int storeClass,
           const T_MEDIA_NODE* medium, T_CERT_NODE** head) {
  // These two locals end with this function, so the pointers put in the node are good only during
  // the TI_AppendCertNode call.
  std::string folder = rec.rootPath;
  std::string fileName = rec.fileName;
  t.node.subjectDn = t.subject.data();
  t.node.name = t.name.data();
  t.node.caOrg = t.caOrg.empty() ? nullptr : t.caOrg.data();
  t.node.folder = folder.data();
  t.node.fileName = fileName.data();
  t.node.storeClass = storeClass;
  t.node.medium = const_cast<T_MEDIA_NODE*>(medium);
  return TI_AppendCertNode(cm, &t.node, head);
}

// With the key check, class 1 keeps certificates whose key can be read
// from the medium and class 2 those whose key cannot.
bool key_check_passes(T_CONTEXT* ctx, T_MEDIA_INFO& rec, int usage, int storeClass) {
  if (storeClass != T_CLASS_OWN && storeClass != T_CLASS_OTHER) return true;
  // Outside the government scheme a file name in the record names any item, so the certificate's
  // file would be read again in place of the key. Clearing it lets the default key name apply.
  if (rec.folderScheme != T_SCHEME_GPKI) rec.fileName[0] = '\0';
  CSSM_DATA key{0, nullptr};
  const bool readable = T_ReadMediaItem(ctx, &rec, usage == 3 ? T_ITEM_SIGN_KEY : T_ITEM_KM_KEY,
                                        storeClass, &key) == T_OK;
  T_Free(ctx, key.Data);
  return storeClass == T_CLASS_OWN ? readable : !readable;
}

T_MEDIA_INFO record_for(const T_MEDIA_NODE* medium, const T_MEDIA_INFO* mi) {
  // mi wins when both are given; medium is read only when mi is null, so one of them must be set,
  // as the entry points check.
  T_MEDIA_INFO rec{};
  if (mi != nullptr) {
    rec = *mi;
    // The copy owns nothing: R is the caller's.
    rec.vidRandom = T_MEDIA_BYTES{0, nullptr};
  } else {
    rec.mediaKind = static_cast<uint16_t>(medium->kind);
    rec.devicePort = medium->devicePort;
    copy_field(rec.pin, sizeof rec.pin, medium->devicePin);
  }
  return rec;
}

// Holds the address of the descriptor, not its value, so it can be set up before the read and
// still frees what the read stores.
struct FreeBlock {
  T_CONTEXT* ctx;
  CSSM_DATA* d;
  ~FreeBlock() { T_Free(ctx, d->Data); }
};

int add_from_medium(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* medium, const T_MEDIA_INFO* mi,
                    const char* folder, int usage, int storeClass, int keyCheck,
                    const char* orgFilter, T_CERT_NODE** head) {
  T_CONTEXT* ctx = cm->owner;
  T_MEDIA_INFO rec = record_for(medium, mi);
  if (folder != nullptr && folder[0] != '\0')
    copy_field(rec.userFolder, sizeof rec.userFolder, folder);
  const bool wtls = cm->caServer.isWtlsCert != 0;
  if (wtls && usage == 3) copy_field(rec.fileName, sizeof rec.fileName, "signCert.url");
  CSSM_DATA item{0, nullptr};
  FreeBlock owner{ctx, &item};
  if (T_ReadMediaItem(ctx, &rec, usage == 3 ? T_ITEM_SIGN_CERT : T_ITEM_KM_CERT, storeClass,
                      &item) != T_OK)
    return T_OK;
  // The key check may clear the record's file name, so it comes after the certificate has been
  // read by that name.
  if (keyCheck == 1 && !key_check_passes(ctx, rec, usage, storeClass)) return T_OK;
  NodeTexts t;
  T_CERT_TEXT_INFO info{};
  const bool fromUrl = wtls && from_ldap_url(ctx, item, t);
  if (!fromUrl && !from_certificate(ctx, item, info, t)) return T_OK;
  if (!org_passes(ctx, orgFilter, t.subject)) return T_OK;
  // info is still zeroed for a URL item, so there is no parsed certificate to classify and the
  // class filter is skipped.
  if (!fromUrl && !class_keeps(cm, storeClass, info, false)) return T_OK;
  return append(cm, t, rec, storeClass, medium, head);
}

int add_token_cert(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* medium, const T_MEDIA_INFO* mi,
                   const CSSM_DATA* cert, int storeClass, T_CERT_NODE** head) {
  T_CONTEXT* ctx = cm->owner;
  T_MEDIA_INFO rec = record_for(medium, mi);
  NodeTexts t;
  T_CERT_TEXT_INFO info{};
  if (!from_certificate(ctx, *cert, info, t)) return T_OK;
  if (!class_keeps(cm, storeClass, info, true)) return T_OK;
  copy_field(t.node.keyId, sizeof t.node.keyId, info.subjectKeyId);
  return append(cm, t, rec, storeClass, medium, head);
}

}  // namespace

void TI_SetHolderNameReader(T_HOLDER_NAME_READER reader) { g_holderNameReader = reader; }

int TI_AddCertNodeFromMedium(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* medium,
                             const T_MEDIA_INFO* mi, const char* folder, int usage, int storeClass,
                             int keyCheck, const char* orgFilter, T_CERT_NODE** head) {
  // Without a context there is nowhere to store a code, so it is only returned.
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (head == nullptr || (medium == nullptr && mi == nullptr))
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  int rc = T_OK;
  {
    KeepResult keep(ctx);
    rc = TI_Guarded([&] {
      return add_from_medium(cm, medium, mi, folder, usage, storeClass, keyCheck, orgFilter, head);
    });
  }
  return TI_SetResult(ctx, rc);
}

int TI_AddTokenCertNode(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE* medium, const T_MEDIA_INFO* mi,
                        const CSSM_DATA* cert, int storeClass, T_CERT_NODE** head) {
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (head == nullptr || cert == nullptr || cert->Data == nullptr || cert->Length == 0 ||
      (medium == nullptr && mi == nullptr))
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  int rc = T_OK;
  {
    KeepResult keep(ctx);
    rc = TI_Guarded([&] { return add_token_cert(cm, medium, mi, cert, storeClass, head); });
  }
  return TI_SetResult(ctx, rc);
}
