// The media a certificate list searches: the chosen device itself, or the
// disk and registry media of the CAs that match the chosen medium.
#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/env.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"
#include "storage/media/cert_list.h"
#include "storage/media/cert_list_walk_internal.h"
#include "storage/media/storage_path_internal.h"

namespace {

// Works out which media a certificate search covers, then has them read. Both public functions go
// through checked_get_list, which checks the arguments and stores the result, into get_list. There
// a device medium is copied as it is, while for other kinds collect_media copies the matching
// media of the CAs. The copies own their texts and are linked at *out. Reading starts only once
// that list stands, and the certificates go into the chosen medium's own list, not into those of
// the copies.
constexpr int kHardDisk = 14;
constexpr int kHardDisk2 = 15;

// Copies the node's fields and texts into dst (no certificate lists, no
// link). False when memory runs out.
bool copy_node(T_CONTEXT* ctx, const T_MEDIA_NODE& src, T_MEDIA_NODE& dst) {
  // The plain assignment also copies src's pointers, so the certificate lists, the link and both
  // texts are replaced at once. Otherwise two nodes would own the same blocks. After a failure
  // each text is either a new block or null, so the caller can free the copy without touching src.
  dst = src;
  dst.signCertList = dst.kmCertList = nullptr;
  dst.next = nullptr;
  dst.name = src.name != nullptr ? TI_CopyText(ctx, src.name) : nullptr;
  dst.path = src.path != nullptr ? TI_CopyText(ctx, src.path) : nullptr;
  return (src.name == nullptr || dst.name != nullptr) &&
         (src.path == nullptr || dst.path != nullptr);
}

// Appends a copy of src to the list at *out (an empty head is filled in
// place); the copy takes the chosen medium's device word.
int append_copy(T_CERTMGR_CONTEXT* cm, const T_MEDIA_NODE& src, int deviceWord,
                T_MEDIA_NODE** out) {
  T_CONTEXT* ctx = cm->owner;
  T_MEDIA_NODE copy{};
  if (!copy_node(ctx, src, copy)) {
    TI_FreeMediaNodeTexts(cm, &copy);
    return T_ERR_MEMORY;
  }
  copy.devicePort = deviceWord;
  // An empty head is a node without name, path, link or kind. It is overwritten instead of being
  // followed by a second node, and its certificate lists are carried over first because the copy
  // holds null there.
  if (*out != nullptr && tk::media::is_empty_media_head(**out)) {
    copy.signCertList = (*out)->signCertList;
    copy.kmCertList = (*out)->kmCertList;
    **out = copy;
    return T_OK;
  }
  auto* node = static_cast<T_MEDIA_NODE*>(T_Alloc(ctx, 1, sizeof(T_MEDIA_NODE)));
  if (node == nullptr) {
    TI_FreeMediaNodeTexts(cm, &copy);
    return T_ERR_MEMORY;
  }
  *node = copy;
  // Walking the links by address lets a null *out and a longer list share one path: the new node
  // becomes the head or goes after the last node.
  T_MEDIA_NODE** tail = out;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return T_OK;
}

struct Walk {
  bool gpki;
  int gpkiClass;
};

// The match is one-way: a chosen 14 takes media of 14 and 15, but a chosen 15 takes only 15.
bool sub_kind_matches(const T_MEDIA_NODE& node, const T_MEDIA_NODE& chosen, bool gpki) {
  if (node.subKind == chosen.subKind) return true;
  // A chosen hard disk also takes the second hard-disk media; the
  // government PKI keeps those for Windows NT 6.
  return chosen.subKind == kHardDisk && node.subKind == kHardDisk2 &&
         (!gpki || T_IsWindowsNT6() == 1);
}

// The organisation is compared as a whole in upper case, so case does not matter but a longer name
// does not match. A CA without a directory base DN is left out of the government listing.
bool ca_contributes(T_CONTEXT* ctx, const T_CA_INFO& ca, bool gpki) {
  if (!gpki) return true;
  if (ca.dsBaseDn == nullptr) return false;
  return tk::text::upper_ascii(tk::media::org_of(ctx, ca.dsBaseDn)) ==
         tk::text::upper_ascii("Government of Korea");
}

int collect_media(T_CERTMGR_CONTEXT* cm, T_CA_INFO* caList, T_MEDIA_NODE* chosen, int caFilter,
                  bool gpki, T_MEDIA_NODE** out) {
  // With caFilter 1 the step expression ends the loop after the first CA. A continue runs that
  // step too, so when the first CA does not contribute, no later one is tried in its place.
  for (T_CA_INFO* ca = caList; ca != nullptr; ca = caFilter == 1 ? nullptr : ca->next) {
    if (!ca_contributes(cm->owner, *ca, gpki)) continue;
    for (T_MEDIA_NODE* node = ca->mediaList; node != nullptr; node = node->next) {
      if (tk::media::is_empty_media_head(*node) || !sub_kind_matches(*node, *chosen, gpki))
        continue;
      // A failure stops the collection, but the copies appended before it stay in *out and remain
      // the caller's to free.
      if (const int rc = append_copy(cm, *node, chosen->devicePort, out); rc != T_OK) return rc;
      if (gpki) node->pathType = T_SCHEME_GPKI;
    }
  }
  return T_OK;
}

int get_list(T_CONTEXT* ctx, const Walk& walk, int storeClass, int usage, T_CA_INFO* caList,
             T_MEDIA_NODE* chosen, int keyCheck, int caFilter, T_MEDIA_NODE** out) {
  T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  if (storeClass == T_CLASS_ANY) storeClass = T_CLASS_OWN;
  // The filter string must live until the read below returns, because org points into it.
  std::string filter;
  if (caFilter != 0)
    filter = tk::text::upper_ascii(
        caList->dsBaseDn != nullptr ? tk::media::org_of(ctx, caList->dsBaseDn) : std::string());
  int rc = T_OK;
  // The range test relies on the numeric order of the kind constants: each kind from smart card to
  // PKCS#11 counts as a device, and the CA list's media are then not looked at.
  if (chosen->kind >= T_MEDIA_SMARTCARD && chosen->kind <= T_MEDIA_PKCS11) {
    rc = append_copy(cm, *chosen, chosen->devicePort, out);
    keyCheck = 0;
  } else {
    rc = collect_media(cm, caList, chosen, caFilter, walk.gpki, out);
  }
  // Finding no matching medium is not an error: rc is still T_OK here and the chosen medium's list
  // stays as it was.
  if (rc != T_OK || *out == nullptr || tk::media::is_empty_media_head(**out)) return rc;
  T_CERT_NODE** list = usage == 3 ? &chosen->signCertList : &chosen->kmCertList;
  const char* org = filter.empty() ? nullptr : filter.c_str();
  // The 0 before the list asks for the whole media list, so media that were in *out before the
  // call are walked as well.
  return walk.gpki ? T_ReadGpkiCertListFromMedia(ctx, walk.gpkiClass, storeClass, usage, keyCheck,
                                                 org, *out, 0, list)
                   : T_ReadCertListFromMedia(ctx, storeClass, usage, keyCheck, org, *out, 0, list);
}

int checked_get_list(T_CONTEXT* ctx, const Walk& walk, int storeClass, int usage, T_CA_INFO* caList,
                     T_MEDIA_NODE* chosen, int keyCheck, int caFilter, T_MEDIA_NODE** out) {
  // Without a context there is nowhere to store a result, so this code is only returned.
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (caList == nullptr || chosen == nullptr || out == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const int rc = TI_Guarded([&] {
    return get_list(ctx, walk, storeClass, usage, caList, chosen, keyCheck, caFilter, out);
  });
  return TI_SetResult(ctx, rc);
}

}  // namespace

int T_GetCertList(T_CONTEXT* ctx, int storeClass, int usage, T_CA_INFO* caList,
                  T_MEDIA_NODE* medium, int keyCheck, int caFilter, T_MEDIA_NODE** out) {
  return checked_get_list(ctx, Walk{false, 0}, storeClass, usage, caList, medium, keyCheck,
                          caFilter, out);
}

int T_GetGpkiCertList(T_CONTEXT* ctx, int gpkiClass, int storeClass, int usage, T_CA_INFO* caList,
                      T_MEDIA_NODE* medium, int keyCheck, int caFilter, T_MEDIA_NODE** out) {
  return checked_get_list(ctx, Walk{true, gpkiClass}, storeClass, usage, caList, medium, keyCheck,
                          caFilter, out);
}
