/*
 * Copies bytes into blocks from the context's allocator and wipes such blocks when they are
 * released.
 */
#include <cstring>

#include "env/alloc.h"
#include "plat/secure.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"

namespace tk::keys {

int give(T_CONTEXT* ctx, std::span<const uint8_t> bytes, CSSM_DATA* out) {
  *out = CSSM_DATA{0, nullptr};
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(bytes.size())));
  if (block == nullptr) return T_ERR_MEMORY;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  *out = CSSM_DATA{static_cast<uint32_t>(bytes.size()), block};
  return T_OK;
}

void wipe_free(T_CONTEXT* ctx, CSSM_DATA* data) {
  if (data == nullptr) return;
  // The wipe needs Length and must precede the free. Both fields are emptied afterwards, so a
  // second call finds nothing to wipe.
  if (data->Data != nullptr) plat::secure_wipe(data->Data, data->Length);
  T_Free(ctx, data->Data);
  *data = CSSM_DATA{0, nullptr};
}

T_CONTEXT* owner_of(T_VERIFY_CONTEXT* vctx) { return vctx != nullptr ? vctx->owner : nullptr; }

}  // namespace tk::keys
