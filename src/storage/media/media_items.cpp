/*
 * Reads, writes and deletes one item by handing the call to the back-end registered for the
 * record's medium kind. Each operation first passes backend_for, which checks the arguments,
 * stores a refusal code in advance and looks up the table. Reading settles an interrupted change
 * of the set before it calls the back-end. Writing and deleting go through a SetChange with a
 * commit where the back-end can open a set, and straight to the back-end otherwise. The table is
 * shared by all contexts, so an installed back-end affects every later call.
 */
#include "storage/media/media_items.h"

#include <array>

#include "env/result.h"
#include "storage/card/card_media.h"
#include "storage/card/csp_media.h"
#include "storage/config/ca_list.h"
#include "storage/config/result_codes.h"
#include "storage/media/media_backend.h"
#include "storage/media/set_change.h"
#include "storage/token/pkcs11_media.h"
#include "storage/token/token_media.h"

namespace {

constexpr int kKinds = T_MEDIA_PKCS11;

// Indexed by the kind itself, so slot 0 stays null and the entries must keep the order of the kind
// numbers. As a local static it is built on first use, not during start-up in an order that
// depends on other files.
std::array<const T_MEDIA_BACKEND*, kKinds + 1>& backends() {
  static std::array<const T_MEDIA_BACKEND*, kKinds + 1> table = {nullptr,
                                                                 &TI_FileMediaBackend(),
                                                                 &TI_RegistryMediaBackend(),
                                                                 &TI_SmartCardMediaBackend(),
                                                                 &TI_TokenMediaBackend(),
                                                                 &TI_CspMediaBackend(),
                                                                 &TI_Pkcs11MediaBackend()};
  return table;
}

// The back-end for a call, or the code that refuses it (stored).
const T_MEDIA_BACKEND* backend_for(T_CONTEXT* ctx, const T_MEDIA_INFO* mi, bool has_buffer,
                                   int* rc) {
  *rc = T_ERR_MEDIA_CONTEXT;
  // Without a context there is nowhere to store the code, so it is only handed back through rc.
  if (ctx == nullptr) return nullptr;
  if (ctx->certMgrCtx == nullptr) {
    TI_SetResult(ctx, *rc);
    return nullptr;
  }
  *rc = TI_SetResult(ctx, mi == nullptr || !has_buffer ? T_ERR_MEDIA_INPUT : T_ERR_MEDIA_KIND);
  // At this point rc and the context hold either the input error or, in advance, the kind error. A
  // caller that finds no back-end, or no function in it, can therefore return rc without storing
  // anything more.
  if (*rc == T_ERR_MEDIA_INPUT) return nullptr;
  return TI_GetMediaBackend(mi->mediaKind);
}

}  // namespace

const T_MEDIA_BACKEND* TI_GetMediaBackend(int kind) {
  return kind >= 1 && kind <= kKinds ? backends()[static_cast<std::size_t>(kind)] : nullptr;
}

// The pointer is kept, not a copy, so the back-end must outlive its place in the table. Kinds 0
// and 7 are refused.
int TI_SetMediaBackend(int kind, const T_MEDIA_BACKEND* backend) {
  if (kind < 1 || kind > kKinds) return T_ERR_MEDIA_KIND;
  backends()[static_cast<std::size_t>(kind)] = backend;
  return T_OK;
}

int T_ReadMediaItem(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, CSSM_DATA* out) {
  int rc = 0;
  const T_MEDIA_BACKEND* b = backend_for(ctx, mi, out != nullptr, &rc);
  if (b == nullptr || b->read == nullptr) return rc;
  // A change of the set that was cut short is settled before anything of
  // the set is read.
  if (b->open_set != nullptr) tk::media::recover_set(ctx, mi, storeClass);
  // Replaces the kind error that backend_for stored in advance with the real outcome.
  return TI_SetResult(ctx, b->read(ctx, mi, item, storeClass, out));
}

// One item changed as a change of its set (set_change.h) where the medium
// allows it, else by the back-end directly.
int T_WriteMediaItem(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass,
                     const CSSM_DATA* data) {
  int rc = 0;
  const T_MEDIA_BACKEND* b = backend_for(ctx, mi, data != nullptr, &rc);
  if (b == nullptr || b->write == nullptr) return rc;
  if (b->open_set == nullptr) return TI_SetResult(ctx, b->write(ctx, mi, item, storeClass, data));
  tk::media::SetChange change(ctx, mi, storeClass);
  rc = change.write(item, data);
  // The commit follows only a successful write; after a failure the write's own code is what gets
  // stored.
  if (rc == T_OK) rc = change.commit();
  return TI_SetResult(ctx, rc);
}

int T_DeleteMediaItem(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass) {
  int rc = 0;
  // A deletion has no data buffer, so true satisfies that check.
  const T_MEDIA_BACKEND* b = backend_for(ctx, mi, true, &rc);
  if (b == nullptr || b->remove == nullptr) return rc;
  if (b->open_set == nullptr) return TI_SetResult(ctx, b->remove(ctx, mi, item, storeClass));
  tk::media::SetChange change(ctx, mi, storeClass);
  rc = change.remove(item);
  if (rc == T_OK) rc = change.commit();
  return TI_SetResult(ctx, rc);
}
