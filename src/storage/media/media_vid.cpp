/*
 * Keeps the record's one owned copy of R: setting it releases the old block first, and reading it
 * lends a view that is valid until the next set or release.
 */
#include "storage/media/media_vid.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"

void TI_ReleaseMediaVidRandom(T_CONTEXT* ctx, T_MEDIA_INFO* mi) {
  if (mi == nullptr) return;
  // The wipe must precede the free. The length test also stops a negative value from turning into
  // a huge size in the cast.
  if (mi->vidRandom.data != nullptr && mi->vidRandom.length > 0)
    plat::secure_wipe(mi->vidRandom.data, static_cast<std::size_t>(mi->vidRandom.length));
  T_Free(ctx, mi->vidRandom.data);
  mi->vidRandom = T_MEDIA_BYTES{0, nullptr};
}

int TI_SetMediaVidRandom(T_CONTEXT* ctx, T_MEDIA_INFO* mi, const CSSM_DATA* value) {
  if (mi == nullptr) return T_OK;
  // The old block is gone before value is read, so value must not be a view of this record's own
  // R.
  TI_ReleaseMediaVidRandom(ctx, mi);
  if (value == nullptr || value->Data == nullptr || value->Length == 0) return T_OK;
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, 1, value->Length));
  if (block == nullptr) return T_ERR_MEMORY;
  std::memcpy(block, value->Data, value->Length);
  mi->vidRandom = T_MEDIA_BYTES{static_cast<int>(value->Length), block};
  return T_OK;
}

CSSM_DATA TI_MediaVidRandom(const T_MEDIA_INFO* mi) {
  if (mi == nullptr || mi->vidRandom.data == nullptr || mi->vidRandom.length <= 0)
    return CSSM_DATA{0, nullptr};
  return CSSM_DATA{static_cast<uint32_t>(mi->vidRandom.length), mi->vidRandom.data};
}
