// Frees of the certificate lists hanging on media nodes, of string
// arrays, and the PKCS#11 driver finder.
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/media/cert_list.h"

// A value of 3 frees the signing list alone, 8 frees both, and any other value frees the
// key-management list alone. The pointers are cleared, so a later call does not meet a freed list.
void T_FreeMediaCertLists(T_CONTEXT* ctx, T_MEDIA_NODE* node, int which) {
  if (node == nullptr) return;
  T_CERTMGR_CONTEXT* cm = ctx != nullptr ? ctx->certMgrCtx : nullptr;
  // Stands in when there is no certificate-manager context, so that the list frees still receive
  // the owner, which may itself be null. It lives for this call only.
  T_CERTMGR_CONTEXT owner{};
  if (cm == nullptr) {
    owner.owner = ctx;
    cm = &owner;
  }
  if (which == 3 || which == 8) {
    T_FreeCertList(cm, node->signCertList);
    node->signCertList = nullptr;
  }
  if (which != 3) {
    T_FreeCertList(cm, node->kmCertList);
    node->kmCertList = nullptr;
  }
}

// Empties the nodes under each CA first, then those of the general media list. The CA entries and
// the nodes themselves stay in place.
void T_FreeDefaultCaInfoLists(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr || ctx->certMgrCtx->caInfo == nullptr) return;
  T_DEFAULT_CA_INFO* lists = ctx->certMgrCtx->caInfo;
  for (T_CA_INFO* ca = lists->caList; ca != nullptr; ca = ca->next)
    for (T_MEDIA_NODE* node = ca->mediaList; node != nullptr; node = node->next)
      T_FreeMediaCertLists(ctx, node, 8);
  for (T_MEDIA_NODE* node = lists->mediaList; node != nullptr; node = node->next)
    T_FreeMediaCertLists(ctx, node, 8);
}

void T_FreeStringArray(T_CONTEXT* ctx, char** array, int count) {
  if (array == nullptr || count < 1) return;
  // The strings go first, because their pointers are read from the array that is freed last.
  for (int i = 0; i < count; ++i) T_Free(ctx, array[i]);
  T_Free(ctx, array);
}

T_PKCS11_DRIVER* T_FindPkcs11Driver(T_CONTEXT* ctx, const char* name) {
  if (ctx == nullptr) return nullptr;
  if (ctx->certMgrCtx == nullptr) {
    TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
    return nullptr;
  }
  if (name == nullptr) {
    TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
    return nullptr;
  }
  // Stored before the search, so an unknown name returns null with T_OK, while a null from a bad
  // call leaves an error code. The match is case-sensitive, and drivers without a display name are
  // skipped.
  TI_SetResult(ctx, T_OK);
  for (T_PKCS11_DRIVER* d = ctx->certMgrCtx->pkcs11Drivers; d != nullptr; d = d->next)
    if (d->displayName != nullptr && std::strcmp(d->displayName, name) == 0) return d;
  return nullptr;
}
